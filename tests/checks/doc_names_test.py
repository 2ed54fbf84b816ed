#!/usr/bin/env python3
"""The docs pages' names check on a small made-up tree: what it finds, what it refuses."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_names
from check_run import run_main

TREE = {
    "data/hub.cpp": """// run_hub_loop is named in this comment only: start_search(
namespace orv::data {
class Hub {
public:
    void on(int request) {
        start_session(request);
    }
    void start_session(int id);
};
void Hub::start_session(int id) { (void)id; }
void run_hub_loop() {
    Hub hub;
    hub.on(1);
    const char* text = "shutdown() {";
}
struct Cache {
    Cache(int n) : n_(n) {}
    int n_;
};
}  // namespace orv::data
""",
    "data/hub.hpp": "void run_hub_loop();\nvoid declared_only(int x);\n",
    "app/frame.cpp": "auto pick(bool a) { return a ? first(1) : second(2); }\nint first(int x) { return x; }\n",
}

CASES = [
    # (name, page text, exit status, texts the output holds)
    ("files and their functions pass",
     "`data/hub.cpp: run_hub_loop`, then `Hub::on` and `Hub::start_session`; `data/hub.hpp` declares it.\n", 0,
     ["2 files and 3 functions named, every one found"]),
    ("a function named alone is the last file's", "`data/hub.cpp` starts `run_hub_loop`; `app/frame.cpp` has `first`.\n",
     0, ["2 files and 2 functions named"]),
    ("a name wrapped over two lines of the page is read as one", "see `data/hub.cpp:\n   run_hub_loop` here\n", 0,
     ["1 files and 1 functions named"]),
    ("a wrong name wrapped over two lines fails at the line it starts on", "\nsee `data/hub.cpp:\n   run_hub_looop`\n", 1,
     ["page.md:2: `data/hub.cpp: run_hub_looop`: data/hub.cpp does not define run_hub_looop"]),
    ("a constructor counts by its list of members", "`data/hub.cpp: Cache::Cache`\n", 0, ["every one found"]),
    ("a file that does not stand fails", "read `data/gone.cpp` first\n", 1,
     ["page.md:1: `data/gone.cpp`: data/gone.cpp does not stand"]),
    ("a function the file does not hold fails", "\n`data/hub.cpp: run_hub_looop`\n", 1,
     ["page.md:2: `data/hub.cpp: run_hub_looop`: data/hub.cpp does not define run_hub_looop"]),
    ("a name the file only calls fails", "`data/hub.cpp: start_search`\n", 1, ["does not define start_search"]),
    ("a name in a text of the file fails", "`data/hub.cpp: shutdown`\n", 1, ["does not define shutdown"]),
    ("a declaration alone fails", "`data/hub.hpp: declared_only`\n", 1, ["does not define declared_only"]),
    ("a call between ? and : is no definition", "`app/frame.cpp: second`\n", 1, ["does not define second"]),
    ("a class the file does not have fails", "`data/hub.cpp: Source::on`\n", 1, ["data/hub.cpp has no Source"]),
    ("a function named alone after a file that does not stand fails",
     "`data/hub.cpp`, `data/gone.cpp`, then `run_hub_loop`\n", 1, ["data/gone.cpp does not stand", "a function named with no file standing before it"]),
    ("a function named with no file standing before it fails", "`run_hub_loop` comes first\n", 1,
     ["`run_hub_loop`: a function named with no file standing before it"]),
    ("types, ids and code are not names to check",
     "`NASDAQ:AAPL`, `series::Bar`, `ev::ChartBars`, `plot(close)`, `Painter`, `x + 1`\n", 0,
     ["0 files and 0 functions named"]),
]


# A reference page's names: paths (inside a component too), qualified names
# and build paths, while words in backticks pass.
REFERENCE_TREE = {
    "Makefile": "BUILD ?= build\nASAN_BUILD ?= build-asan\n",
    "CMakeLists.txt": "add_executable(orvantis app/main.cpp)\n",
    "tests/CMakeLists.txt": "foreach(tool pine_corpus study_run)\nendforeach()\n",
    "tests/data/hub_test.cpp": "",
    "app/chart/mod/bars.cpp": "namespace orv::app { struct Chart { int uid = 0; }; }\n",
    "base/url.hpp": "namespace orv::base {\nstd::string url_host(std::string_view url);\n"
                    "inline constexpr int kLimit = 3;\n}\n",
    "base/url.cpp": "namespace orv::base { std::string url_host(std::string_view url) { return {}; } }\n",
    "tests/support/env.hpp": "namespace orv::test { class EnvScope {}; }\n",
}

REFERENCE_CASES = [
    ("what stands passes",
     "`base/url.hpp`, `chart/mod/`, `mod/bars.cpp`, `base/url`, `base::url_host`, `base::kLimit`, `app::Chart::uid`, "
     "`orv::test::EnvScope`, `script::test::EnvScope`, `std::string`, `build/orvantis --help`, `build/tests/pine_corpus DIR`, "
     "`build-asan/tests/test_data`, `make test`, `and`, `run_hub_loop`\n", 0, ["every one found"]),
    ("a path that does not stand fails", "\nsee `app/chart/gone.cpp`\n", 1,
     ["page.md:2: `app/chart/gone.cpp`: app/chart/gone.cpp does not stand"]),
    ("a qualified name nothing declares fails", "`base::url_hostname`\n", 1,
     ["nothing in the tree declares base::url_hostname"]),
    ("a qualified name only another component declares fails", "`app::url_host`\n", 1,
     ["nothing in the tree declares app::url_host"]),
    ("a build folder no target builds into fails", "`build-dev/tests/pine_corpus`\n", 1,
     ["build-dev/ is no folder the Makefile builds into"]),
    ("a program the build does not define fails", "`build/tests/pine_corpse`\n", 1,
     ["the build defines no program pine_corpse"]),
    ("a test program of a component the tests lack fails", "`build/tests/test_lab`\n", 1,
     ["the build defines no program test_lab"]),
]


def run_check(page, tree=None, reference=False):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**(tree or TREE), "docs/page.md": page}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        return run_main(doc_names.main, ["--root", root] + (["--reference"] if reference else []) + ["docs/page.md"])


class DocNamesCheck(unittest.TestCase):
    def test_cases(self):
        for name, page, status, texts in CASES:
            with self.subTest(name):
                code, out = run_check(page)
                self.assertEqual(code, status, out)
                for text in texts:
                    self.assertIn(text, out)

    def test_reference_cases(self):
        for name, page, status, texts in REFERENCE_CASES:
            with self.subTest(name):
                code, out = run_check(page, REFERENCE_TREE, reference=True)
                self.assertEqual(code, status, out)
                for text in texts:
                    self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
