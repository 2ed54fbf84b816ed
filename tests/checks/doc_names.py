#!/usr/bin/env python3
"""The files and functions a page of docs/ names, held against the tree.

A page that walks through the code names each step in backticks, as a file
(`data/hub.cpp`) or as a file and a function defined in it
(`data/hub.cpp: run_hub_loop`, a member as `data/hub.cpp: Hub::on`). A
function named alone (`start_session`, `Hub::handle`: a name in lower case,
maybe after its class) is one of the file named last before it. The check
fails on a named file that does not stand and on a function that its file
does not define (a call or a declaration alone is not enough), with the
page's line, so that a rename or a move mends the page in the same commit.

A reference page (`--reference`: ARCHITECTURE, CONTRIBUTING, the README)
uses backticks for words and commands too, so a function named alone is not
read there. What it names must stand all the same: a file or a folder, at
the top or inside one of the components (the page speaks of app/'s
`chart/ui/pane.hpp`), or named without its suffix; a name qualified by its
namespace (`base::url_authority`, `orv::test::EnvScope`) must be declared or
defined in that namespace's folder; a program in a build folder must be
built in a folder the Makefile builds (`build/tests/test_app`), by a
program the build defines.

    doc_names.py [--root DIR] [--reference] PAGE ...
"""

import argparse
import os
import re
import sys

SUFFIXES = ("cpp", "hpp", "h", "c", "py", "sh", "txt", "md", "cmake", "json")
SPAN = re.compile(r"`([^`]+)`")
FILE = r"[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)*\.(?:" + "|".join(SUFFIXES) + r")"
FILE_ONLY = re.compile(r"^(" + FILE + r")$")
FILE_AND_NAME = re.compile(r"^(" + FILE + r"):\s*((?:[A-Za-z_]\w*::)*~?[A-Za-z_]\w*)$")
FUNCTION_ONLY = re.compile(r"^((?:[A-Z]\w*::)*~?[a-z_][a-z0-9_]*)$")
QUALIFIERS = re.compile(r"^(?:\s|const\b|override\b|final\b|noexcept\b|mutable\b|&|->\s*[\w:<>,\s*&]+)*$")


# Where the next comment or literal may begin: the code between is copied
# whole rather than a character at a time.
OPENING = re.compile(r"//|/\*|R\"|[\"']")


def without_comments(text):
    """The code with its comments and the insides of its string literals blanked,
    so that a name in a comment or a text is not taken for a definition."""
    out = []
    i, n = 0, len(text)
    while i < n:
        m = OPENING.search(text, i)
        if m is None:
            out.append(text[i:])
            break
        out.append(text[i:m.start()])
        i = m.start()
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:j - 1]))
            i = j
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(quote + " " * (j - i - 1) + quote)
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def defines(code, name, constructor=False):
    """Whether `code` holds a definition of the function `name`: its name, its
    parameters in brackets, then (past qualifiers and a return type) its body,
    or a constructor's list of members; never the end of a statement."""
    for m in re.finditer(r"\b" + re.escape(name) + r"\s*\(", code):
        depth, j = 0, m.end() - 1
        while j < len(code):
            if code[j] == "(":
                depth += 1
            elif code[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        rest = code[j + 1:]
        ends = [k for k in (rest.find("{"), rest.find(";"), rest.find(":") if constructor else -1) if k >= 0]
        if not ends:
            continue
        first = min(ends)
        if rest[first] in "{:" and QUALIFIERS.match(rest[:first]) and not rest.startswith("::", first):
            return True
    return False


# A namespace's folder; a namespace not listed is looked for in the whole tree.
NAMESPACE_FOLDERS = {"test": "tests/", "bench": "bench/"}
FOREIGN = {"std", "nlohmann", "rc", "fmt", "ImGui", "boost"}
QUALIFIED = re.compile(r"^((?:[A-Za-z_]\w*::)+~?[A-Za-z_]\w*)")
PATH_WORD = re.compile(r"^[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)*/?$")
STEMS = ("", ".hpp", ".cpp", ".h", ".py", ".sh", ".md")


class Tree:
    """The repository as a reference page is held against: its code files,
    its components and its builds."""

    def __init__(self, root):
        self.root = root
        self.tops = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))
                           and not d.startswith((".", "build")) and d != "third_party")
        self.code = {}
        for top in self.tops:
            for folder, _, names in os.walk(os.path.join(root, top)):
                for name in names:
                    if name.endswith((".cpp", ".hpp", ".h", ".inc")):
                        full = os.path.join(folder, name)
                        with open(full, encoding="utf-8", errors="replace") as f:
                            self.code[os.path.relpath(full, root)] = f.read()
        self.blanked = {}  # a file's code without its comments, made when a name is first looked for in it
        self.bases = None  # the folders a path is looked for in, listed at the first look
        makefile = os.path.join(root, "Makefile")
        text = open(makefile, encoding="utf-8").read() if os.path.isfile(makefile) else ""
        self.builds = set(re.findall(r"^\w*BUILD\s*\?=\s*(\S+)", text, re.M))
        cmake = ""
        for folder, _, names in os.walk(root):
            inside = os.path.relpath(folder, root)
            if inside != "." and inside.startswith((".", "build", "third_party")):
                continue
            for name in names:
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                        cmake += f.read()
        self.programs = set(re.findall(r"add_executable\(\s*([A-Za-z0-9_]+)", cmake))
        for listed in re.findall(r"foreach\(\s*tool\s+([^)]*)\)", cmake):
            self.programs.update(listed.split())

    def path_stands(self, path):
        # A page speaks of a component's folders by their names inside it
        # (app/'s `chart/`, app/chart/'s `mod/`): two levels down are tried.
        if self.bases is None:
            bases = [""] + [top + "/" for top in self.tops]
            bases += [b + sub + "/" for b in bases[1:] for sub in sorted(os.listdir(os.path.join(self.root, b)))
                      if os.path.isdir(os.path.join(self.root, b, sub))]
            self.bases = bases
        return any(os.path.exists(os.path.join(self.root, b + path.rstrip("/") + s)) for b in self.bases for s in STEMS)

    def program_stands(self, name):
        if name in self.programs:
            return True
        m = re.match(r"^test_(\w+)$", name)
        return bool(m) and os.path.isdir(os.path.join(self.root, "tests", m.group(1)))

    def build_path_fault(self, path):
        first, _, rest = path.partition("/")
        if first not in self.builds:
            return f"{first}/ is no folder the Makefile builds into ({', '.join(sorted(self.builds))})"
        program = rest.rstrip("/").split("/")[-1] if rest else ""
        if program and "." not in program and not self.program_stands(program):
            return f"the build defines no program {program}"
        return None

    def declares(self, qualified):
        parts = qualified.split("::")
        if parts[0] == "orv":
            parts = parts[1:]
        if not parts or parts[0] in FOREIGN:
            return True
        name = parts[-1].lstrip("~")
        # A component's test namespace (`script::test::MinuteBudgets`) lives in tests/.
        top = "test" if "test" in parts[:-1] else parts[0]
        folder = NAMESPACE_FOLDERS.get(top, top + "/" if top in self.tops else "")
        declared = re.compile(r"\b(?:struct|class|enum(?:\s+class)?|union|using|namespace|concept)\s+" + re.escape(name)
                              + r"\b|\b" + re.escape(name) + r"\s*(?:=[^=]|\{|;|\[)|#define\s+" + re.escape(name) + r"\b")
        for path, raw in self.code.items():
            if not path.startswith(folder) or name not in raw:
                continue
            if path not in self.blanked:
                self.blanked[path] = without_comments(raw)
            code = self.blanked[path]
            if declared.search(code) or defines(code, name, constructor=True):
                return True
        return False


def check_reference_page(tree, page):
    """The faults of a reference page, each with its line, and the count of what it names."""
    faults, files, names = [], 0, 0
    with open(page, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"```.*?```", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    for m in SPAN.finditer(text):
        span = re.sub(r"\s+", " ", m.group(1)).strip()
        where = f"{page}:{text.count(chr(10), 0, m.start()) + 1}: `{span}`"
        qualified = QUALIFIED.match(span)
        if qualified and "/" not in span:
            names += 1
            if not tree.declares(qualified.group(1)):
                faults.append(f"{where}: nothing in the tree declares {qualified.group(1)}")
            continue
        for word in span.split():
            word = re.sub(r"[,;:)]+$", "", word)
            if "/" not in word or not PATH_WORD.match(word) or word.startswith(("/", "~", ".")):
                continue
            files += 1
            if word.split("/", 1)[0].startswith("build"):
                fault = tree.build_path_fault(word)
                if fault:
                    faults.append(f"{where}: {fault}")
            elif not tree.path_stands(word):
                faults.append(f"{where}: {word} does not stand")
    return faults, files, names


def check_page(root, page):
    """The faults of one page, each with its line, and the count of what it names."""
    faults, files, functions = [], 0, 0
    with open(page, encoding="utf-8") as f:
        text = f.read()
    cache = {}
    last = None  # the file named last, which a function named alone belongs to
    # A span may be wrapped over two lines of the page: it is read as one.
    for m in SPAN.finditer(text):
        span = re.sub(r"\s+", " ", m.group(1)).strip()
        number = text.count("\n", 0, m.start()) + 1
        where = f"{page}:{number}: `{span}`"
        named = FILE_AND_NAME.match(span)
        alone = None if named else FUNCTION_ONLY.match(span)
        if alone:
            if last is None:
                faults.append(f"{where}: a function named with no file standing before it")
                continue
            path, function = last, alone.group(1)
        else:
            path = named.group(1) if named else (FILE_ONLY.match(span) or [None, None])[1]
            if not path or "/" not in path:
                continue
            function = named.group(2) if named else None
            full = os.path.join(root, path)
            if not os.path.isfile(full):
                faults.append(f"{where}: {path} does not stand")
                last = None
                continue
            files += 1
            last = path
        if function is None:
            continue
        functions += 1
        if path not in cache:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                cache[path] = without_comments(f.read())
        code = cache[path]
        *owners, name = function.split("::")
        missing = [o for o in owners if not re.search(r"\b" + re.escape(o) + r"\b", code)]
        if missing:
            faults.append(f"{where}: {path} has no {'::'.join(missing)}")
        elif not defines(code, name, constructor=bool(owners) and owners[-1] == name):
            faults.append(f"{where}: {path} does not define {function}")
    return faults, files, functions


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="The files and functions a docs page names, held against the tree.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(here)),
                        help="the repository's top folder (default: the one holding this script)")
    parser.add_argument("--reference", action="store_true",
                        help="the pages are reference pages: paths, qualified names and build paths are checked")
    parser.add_argument("pages", nargs="+", metavar="PAGE")
    args = parser.parse_args(argv)
    worst = 0
    tree = Tree(args.root) if args.reference else None
    for page in args.pages:
        full = page if os.path.isabs(page) else os.path.join(args.root, page)
        try:
            if tree:
                faults, files, functions = check_reference_page(tree, full)
            else:
                faults, files, functions = check_page(args.root, full)
        except OSError as e:
            print(f"doc names: {e}", file=sys.stderr)
            return 2
        shown = os.path.relpath(full, args.root)
        if faults:
            print(f"{shown}: {len(faults)} name(s) the tree does not hold:")
            for fault in faults:
                print("  " + fault.replace(full, shown, 1))
            worst = 1
        else:
            kinds = "names" if tree else "functions"
            print(f"{shown}: {files} files and {functions} {kinds} named, every one found")
    return worst


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
