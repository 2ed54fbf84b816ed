#!/usr/bin/env python3
"""The comment paths check on a small made-up repository: what it finds, what it lets pass."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "comment_paths.py")

TREE = {
    "app/ui/fonts.hpp": "// The faces.\n",
    "tests/tools/gl_smoke.cpp": "int main() {}\n",
    "app/window/hooks.hpp": "// Driven by tests/tools/gl_smoke.cpp and app/ui/fonts.hpp:3, see app/ui/.\n"
                            "// The user's snapshots/<ticker>.png and claude/chats.json are not ours.\n"
                            "#include \"app/ui/gone.hpp\"  // a path outside a comment is the compiler's\n",
    "app/ui/stem.cpp": "/* The rule of app/ui/fonts, and\n   of tests/tools/* */\n",
    "tests/run.sh": "grep '#include \"app/ui/gone.hpp\"' x  # reads app/window/hooks.hpp\n",
}

CASES = [
    # (name, files added to the tree, exit status, texts the output holds)
    ("paths that stand, stems, folders and the user's own names pass", {}, 0, ["every one found"]),
    ("a moved file named in a line comment fails", {"app/a.cpp": "int x;  // see app/fonts.hpp\n"}, 1,
     ["app/a.cpp:1: names app/fonts.hpp, which does not stand"]),
    ("a moved file named inside a block comment fails",
     {"app/b.hpp": "/* one\n   two (tests/tools/x_input_check.cpp)\n*/\n"}, 1,
     ["app/b.hpp:2: names tests/tools/x_input_check.cpp"]),
    ("a folder that moved fails", {"app/c.hpp": "// the page (app/export)\n"}, 1, ["names app/export"]),
    ("a script's comment is read too", {"tests/d.cmake": "# built by tests/tools/gone.cpp\n"}, 1,
     ["tests/d.cmake:1: names tests/tools/gone.cpp"]),
]


def run_check(extra):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **extra}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "-A"], check=True)
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr


class CommentPathsCheck(unittest.TestCase):
    def test_cases(self):
        for name, extra, status, texts in CASES:
            with self.subTest(name):
                code, out = run_check(extra)
                self.assertEqual(code, status, out)
                for text in texts:
                    self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
