#!/usr/bin/env python3
"""Every file the program keeps goes through base/regular_file.hpp.

The program's files in the workspace and the user's folders (stores, caches,
exports, markers, locks, the log, copies set aside) are read, written, opened
and set aside only by base/regular_file.hpp: never through a link, never a
pipe, folder or another user's file in their place. This check holds that:

- product code outside base/ makes no file of its own: no std::ofstream,
  std::fstream, fopen, std::filesystem::copy_file, creat, mkstemp, nor an
  open() or openat() that creates (O_CREAT), nor a library that writes files
  by name (zip_open with ZIP_CREATE);
- nor removes or moves one by its path (std::filesystem::remove, remove_all,
  rename, unlink, rmdir, ::remove, ::rename): a folder on the path swapped
  for a link would be followed; base::remove_own_file, remove_own_empty_folder,
  move_own_file and move_own_file_to hold the folders from the root;
- nor makes a folder, lists one or reads a file's date, size or kind by its
  path (std::filesystem::create_directories, create_directory,
  directory_iterator, recursive_directory_iterator, last_write_time,
  file_size, status, symlink_status, opendir, stat, lstat): a folder on the
  path swapped for a link would be followed; base::make_own_folder,
  make_named_folder (a root the user named), list_own_folder and
  look_at_own_file hold the folders from the root;
- SQLite opens a database by name only in core/kept_database.cpp, which
  looks at the path first and tells SQLite to follow no link: sqlite3_open
  anywhere else in product code is refused, to read as well (a link to read
  through is what the one open refuses);
  raw_file_writes.txt names the few exceptions, each with its reason;
- kept_files.txt is the one list of the writers and readers: every file that
  calls base's kept-file functions is named there, and every file named there
  calls them. The table test (tests/app/kept_files_test.cpp) has a row for
  each of the list's entries, and plants every kind of thing at each.

Run: kept_files.py --root <tree>; exits 1 and names what breaks a rule.
"""

import argparse
import os
import re
import sys

PRODUCT = ["base", "platform", "core", "series", "data", "engine", "pine", "script", "agent", "app"]
HOME = {"base/regular_file.hpp", "base/regular_file.cpp"}

# (pattern, what it finds, a plain search each of its matches also meets: a
# file that fails it is not searched, which is most of the time a search takes).
RAW = [
    (re.compile(r"\bofstream\b"), "std::ofstream", re.compile(r"ofstream")),
    (re.compile(r"(?<![\w:])(?:std::)?fstream\b"), "std::fstream", re.compile(r"fstream")),
    (re.compile(r"\bf(?:re)?open\s*\("), "fopen", re.compile(r"fopen|freopen")),
    (re.compile(r"\bcopy_file\s*\("), "std::filesystem::copy_file", re.compile(r"copy_file")),
    (re.compile(r"(?<![\w.])(?:::)?creat\s*\("), "creat", re.compile(r"creat")),
    (re.compile(r"\bmk[so]?stemps?\s*\("), "mkstemp", re.compile(r"stemp")),
    (re.compile(r"\b(?:std::filesystem|fs)::remove_all\s*\("), "std::filesystem::remove_all", re.compile(r"remove_all")),
    (re.compile(r"\b(?:std::filesystem|fs)::remove\s*\("), "std::filesystem::remove", re.compile(r"remove")),
    (re.compile(r"\b(?:std::filesystem|fs)::rename\s*\("), "std::filesystem::rename", re.compile(r"rename")),
    (re.compile(r"(?<![\w.>:])(?:::)?unlink(?:at)?\s*\("), "unlink", re.compile(r"unlink")),
    (re.compile(r"(?<![\w.>:])(?:::)?rmdir\s*\("), "rmdir", re.compile(r"rmdir")),
    (re.compile(r"(?<![\w.>])::remove\s*\("), "::remove", re.compile(r"remove")),
    (re.compile(r"(?<![\w.>:])(?:std::)?rename(?:at2?)?\s*\(|(?<![\w.>])::rename(?:at2?)?\s*\("), "::rename", re.compile(r"rename")),
    # Folders made, folders listed and files looked at by their paths.
    (re.compile(r"\bcreate_director(?:y|ies)(?:_symlink)?\s*\("), "create_directories", re.compile(r"create_director")),
    (re.compile(r"\b(?:recursive_)?directory_iterator\b"), "directory_iterator", re.compile(r"directory_iterator")),
    (re.compile(r"\blast_write_time\s*\("), "last_write_time", re.compile(r"last_write_time")),
    (re.compile(r"(?<![\w.>])(?:(?:std::filesystem|fs)::)?file_size\s*\(|(?:\.|->)file_size\s*\("), "file_size", re.compile(r"file_size")),
    (re.compile(r"\b(?:std::filesystem|fs)::status\s*\(|\bsymlink_status\s*\("), "status", re.compile(r"status")),
    (re.compile(r"\b(?:fd)?opendir\s*\("), "opendir", re.compile(r"opendir")),
    (re.compile(r"(?<![\w.>:])(?:::)?l?stat\s*\(|(?<![\w.>])::l?stat\s*\("), "stat", re.compile(r"stat\s*\(")),
]
# std::remove of <cstdio> takes one path; the algorithm of that name takes a range.
STD_REMOVE = re.compile(r"\bstd::remove\s*\(")
OPEN_CALL = re.compile(r"(?<![\w.>])(?:::)?open(?:at)?\s*\(")
OPEN_QUICK = re.compile(r"open(?:at)?\s*\(")
# Libraries that make files by name: SQLite (opened only by the one open) and libzip (when it creates).
SQLITE_HOME = "core/kept_database.cpp"
LIBRARY_CALLS = [
    (re.compile(r"\bsqlite3_open(?:16|_v2)?\s*\("), lambda args: True, "sqlite3_open"),
    (re.compile(r"\bzip_open\s*\("), lambda args: "ZIP_CREATE" in args, "zip_open"),
]
KEPT_CALL = re.compile(
    r"\b(?:read_own_file|write_own_file|OwnFileWrite|move_own_file(?:_to)?|remove_own_file|remove_own_empty_folder|make_own_folder"
    r"|remove_write_leftovers|open_own_file|check_own_file)\b")


# Where the next comment, literal or digit separator may begin: the text
# between is copied whole rather than a character at a time.
OPENING = re.compile(r"//|/\*|R\"|[\"']")


def strip(text):
    """The code without comments, string and character literals (their places kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        m = OPENING.search(text, i)
        if m is None:
            out.append(text[i:])
            break
        out.append(text[i:m.start()])
        i = m.start()
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = text[i + 2:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    # An include names a header, not a use.
    return re.sub(r"(?m)^[ \t]*#[ \t]*include[^\n]*", "", "".join(out))


def call_arguments(code, start):
    """The text between the parenthesis at `start` and its match."""
    depth = 0
    for j in range(start, len(code)):
        if code[j] == "(":
            depth += 1
        elif code[j] == ")":
            depth -= 1
            if depth == 0:
                return code[start + 1:j]
    return code[start + 1:]


def top_level(args):
    """The arguments' text without what nested parentheses hold."""
    out, depth = [], 0
    for c in args:
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def raw_uses(code):
    """(line, what) for every way of making, removing or moving a file outside base."""
    found = []
    for pattern, what, quick in RAW:
        if not quick.search(code):
            continue
        for m in pattern.finditer(code):
            found.append((code.count("\n", 0, m.start()) + 1, what))
    for m in STD_REMOVE.finditer(code):
        if "," not in top_level(call_arguments(code, m.end() - 1)):
            found.append((code.count("\n", 0, m.start()) + 1, "::remove"))
    for m in OPEN_CALL.finditer(code) if OPEN_QUICK.search(code) else ():
        if "O_CREAT" in call_arguments(code, m.end() - 1):
            found.append((code.count("\n", 0, m.start()) + 1, "open(... O_CREAT ...)"))
    for pattern, makes, what in LIBRARY_CALLS:
        for m in pattern.finditer(code):
            if makes(call_arguments(code, m.end() - 1)):
                found.append((code.count("\n", 0, m.start()) + 1, what))
    return sorted(found)


def read_list(path, fields):
    """The entries of a list file: `fields` words, the rest of the line a reason."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, fields)
            if len(parts) <= fields:
                raise SystemExit(f"{path}:{number}: a line needs {fields} names and a reason: {line}")
            rows.append((number, parts))
    return rows


def product_files(root):
    for top in PRODUCT:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith((".cpp", ".hpp", ".h", ".cc")):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--data", default=None, help="the folder of kept_files.txt and raw_file_writes.txt")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    data = args.data or os.path.join(root, "tests", "checks")

    exceptions = {}
    for number, (path, what, _reason) in read_list(os.path.join(data, "raw_file_writes.txt"), 2):
        exceptions.setdefault(path, set()).add(what)
    kept = {}
    for number, (entry, path, _what) in read_list(os.path.join(data, "kept_files.txt"), 2):
        if entry in {e for es in kept.values() for e in es}:
            raise SystemExit(f"kept_files.txt:{number}: the entry {entry} is there twice")
        kept.setdefault(path, []).append(entry)

    fail = False
    raw, callers, excused = [], set(), set()
    for path in product_files(root):
        if path in HOME:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            code = strip(f.read())
        if not path.startswith("base/"):
            for line, what in raw_uses(code):
                if what == "sqlite3_open" and path == SQLITE_HOME:
                    continue
                if what in exceptions.get(path, set()):
                    excused.add((path, what))
                else:
                    raw.append(f"{path}:{line}: {what}")
        if KEPT_CALL.search(code):
            callers.add(path)

    if raw:
        fail = True
        print("makes, removes, moves, lists or looks at a file or folder by its path outside base/ (write it")
        print("with base::write_own_file, open it with base::open_own_file, remove or move it with")
        print("base::remove_own_file or move_own_file, make a folder with base::make_own_folder or")
        print("make_named_folder, list one with base::list_own_folder, look at a file with")
        print("base::look_at_own_file, or name it in tests/checks/raw_file_writes.txt with the reason):")
        print("\n".join("  " + r for r in raw))
    stale = sorted(f"{p} {w}" for p, ws in exceptions.items() for w in ws if (p, w) not in excused)
    if stale:
        fail = True
        print("no longer make, remove or move a file of their own (take them out of raw_file_writes.txt):")
        print("\n".join("  " + s for s in stale))
    unlisted = sorted(callers - set(kept))
    if unlisted:
        fail = True
        print("keep files through base/regular_file.hpp but are not in kept_files.txt (add each writer and")
        print("reader, and its row in tests/app/kept_files_test.cpp):")
        print("\n".join("  " + u for u in unlisted))
    gone = sorted(set(kept) - callers)
    if gone:
        fail = True
        print("named in kept_files.txt but keep no file through base/regular_file.hpp (take them out):")
        print("\n".join("  " + g for g in gone))
    if not fail:
        entries = sum(len(v) for v in kept.values())
        print(f"no file is made outside base/ but for {len(excused)} named exceptions; "
              f"{entries} writers and readers in {len(kept)} files, all in the list")
    return 1 if fail else 0


if __name__ == "__main__":
    sys.exit(main())
