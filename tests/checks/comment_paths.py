#!/usr/bin/env python3
"""Every file or folder of the repository a comment names stands in the tree.

A comment that points a reader at another file (`(app/transfer)`,
`tests/x_input/x_input_check.cpp`) goes stale silently when that file
moves. A name counts as the repository's when it starts with one of the
repository's top folders; it must then stand as a file or a folder, or, named
without its suffix, as a header or a source beside it. A place in the file
(`:12`) is dropped. Names with a pattern in them (`<name>`, `*`) are left
alone, as are the made-up trees of the checks' own tests.

    comment_paths.py [--root DIR]
"""

import argparse
import os
import re
import subprocess
import sys

CODE = (".cpp", ".hpp", ".h", ".c", ".inc")
SCRIPT = (".py", ".sh", ".cmake")
STEM_SUFFIXES = (".hpp", ".cpp", ".h", ".py", ".sh")
# The checks' tests build small trees of their own, whose names stand only there.
MADE_UP = re.compile(r"^tests/checks/.*_test\.py$")
LINE_COMMENT = re.compile(r"//(.*)$")
SCRIPT_COMMENT = re.compile(r"(?:^|\s)#(?!include\b)(.*)$")


def comments(path, text):
    """(line number, comment text) for each comment line of a file."""
    script = path.endswith(SCRIPT) or os.path.basename(path) == "CMakeLists.txt"
    block = False
    for number, line in enumerate(text.splitlines(), 1):
        if script:
            m = SCRIPT_COMMENT.search(line)
            if m:
                yield number, m.group(1)
            continue
        if block:
            end = line.find("*/")
            yield number, line if end < 0 else line[:end]
            block = end < 0
            continue
        m = LINE_COMMENT.search(line)
        start = line.find("/*")
        if m and (start < 0 or m.start() < start):
            yield number, m.group(1)
        elif start >= 0:
            end = line.find("*/", start + 2)
            yield number, line[start + 2:] if end < 0 else line[start + 2:end]
            block = end < 0


def stands(root, name):
    full = os.path.join(root, name)
    return os.path.exists(full) or any(os.path.isfile(full + s) for s in STEM_SUFFIXES)


def check(root):
    listed = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True, check=True).stdout
    files = [f for f in listed.split("\n") if f]
    tops = sorted({f.split("/", 1)[0] for f in files if "/" in f} - {"third_party"})
    name = re.compile(r"(?<![\w/.~$-])((?:" + "|".join(map(re.escape, tops)) + r")/[A-Za-z0-9_./<>*-]*[A-Za-z0-9_>*])")
    faults, seen = [], 0
    for f in files:
        if not (f.endswith(CODE + SCRIPT) or os.path.basename(f) == "CMakeLists.txt") or MADE_UP.match(f):
            continue
        try:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as handle:
                text = handle.read()
        except OSError:
            continue  # a file git lists but the work tree lacks is not this check's business
        for number, comment in comments(f, text):
            for m in name.finditer(comment):
                path = re.sub(r":\d.*$", "", m.group(1)).rstrip(".")
                if any(c in path for c in "<>*"):
                    continue
                seen += 1
                if not stands(root, path):
                    faults.append(f"{f}:{number}: names {path}, which does not stand")
    return faults, seen


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="The paths the comments name, held against the tree.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(here)))
    args = parser.parse_args(argv)
    faults, seen = check(args.root)
    if faults:
        print(f"{len(faults)} path(s) named in comments do not stand:")
        for fault in faults:
            print("  " + fault)
        return 1
    print(f"{seen} paths named in comments, every one found")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
