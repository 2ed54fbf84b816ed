#!/usr/bin/env python3
"""The mutation tool: where it plants faults, that it writes every file back
however a run ends, and whole runs over a small made-up project."""

import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "mutants.py")
sys.path.insert(0, HERE)
import mutants

# (name, code, the faults planted as "old -> new", in order)
SITES = [
    ("a comparison", "bool f(int a, int b) { return a < b; }", ["< -> <="]),
    ("each comparison and equality", "x = a <= b; y = a > b; z = a >= b; w = a == b; v = a != b;",
     ["<= -> <", "> -> >=", ">= -> >", "== -> !=", "!= -> =="]),
    ("templates' brackets", "std::vector<int> v; std::map<int, std::vector<int>> m; auto n = static_cast<long>(k);",
     []),
    ("a template's head, then its body", "template <class T> bool g(T a) { return a > b; }", ["> -> >="]),
    ("comments", "// a < b\n/* a == b && c */ int x;", []),
    ("strings and characters", 'auto s = "a < b"; auto r = R"x(a == b)x"; char c = \'<\'; char q = \'\\\'\';', []),
    ("preprocessor lines", "#include <vector>\n#define LESS(a, b) \\\n    a < b\nint y;", []),
    ("arrows, shifts, steps and the three-way comparison", "p->x; a << b; a >> b; ++i; i--; a <=> b; a->*m;", []),
    ("unary signs", "return -x; f(-1); y = -z; g(+w);", []),
    ("references are not conjunctions", "void h(T&& x, auto&& y); bool k = a && b;", ["&& -> ||"]),
    ("disjunction", "ok = a || !b;", ["|| -> &&"]),
    ("binary sums", "s = a + b - c;", ["+ -> -", "- -> +"]),
    ("small offsets", "j = i + 1; k = n - 2;",
     ["+ 1 -> - 1", "+ 1 -> + 2", "+ 1 -> + 0", "- 2 -> + 2", "- 2 -> - 3", "- 2 -> - 1"]),
    ("an offset's suffix is kept", "std::size_t e = b + 1u;", ["+ 1u -> - 1u", "+ 1u -> + 2u", "+ 1u -> + 0u"]),
    ("large numbers are sums, not offsets", "t = u + 10;", ["+ -> -"]),
    ("exponents and digit separators are parts of numbers", "d = 1e-9 + x; m = 1'000 + y; h = 0x1p-3;",
     ["+ -> -", "+ -> -"]),
    ("operators named as functions", "bool operator<(const A& o) const; bool operator==(const A&) const = default;",
     []),
    ("keywords before a sign", "return - x; case - 1: throw - e;", []),
]


def planted_sites(code):
    return [f"{m.old} -> {m.new}" for m in mutants.find_mutants("f.cpp", code)]


class Sites(unittest.TestCase):
    def test_sites(self):
        for name, code, want in SITES:
            with self.subTest(name):
                self.assertEqual(planted_sites(code), want)

    def test_place_and_source_line(self):
        found = mutants.find_mutants("a/b.cpp", "int f() {\n    return a\n        <= b;  // x\n}\n")
        self.assertEqual([(m.line, m.col, m.source) for m in found], [(3, 9, "<= b;  // x")])
        self.assertEqual(found[0].ident, "a/b.cpp:3:9 '<=' -> '<'")
        self.assertEqual(mutants.parse_ident(found[0].ident + "  | <= b;"), ("a/b.cpp", 3, 9, "<=", "<"))

    def test_apply_changes_one_place(self):
        code = "x = a + 1 + b;\n"
        texts = [m.apply(code) for m in mutants.find_mutants("f.cpp", code)]
        self.assertEqual(texts, ["x = a - 1 + b;\n", "x = a + 2 + b;\n", "x = a + 0 + b;\n", "x = a + 1 - b;\n"])

    def test_spread_is_even_and_fixed(self):
        self.assertEqual(mutants.spread(list(range(10)), 3), [1, 5, 8])
        self.assertEqual(mutants.spread(list(range(10)), 3), mutants.spread(list(range(10)), 3))
        self.assertEqual(mutants.spread(list(range(4)), 9), [0, 1, 2, 3])

    def test_lines(self):
        chosen = mutants.parse_lines("3-5,9")
        self.assertEqual([n for n in range(12) if chosen(n)], [3, 4, 5, 9])


class WritingBack(unittest.TestCase):
    ORIGINAL = "// ünïcode and CRLF\r\nint f(int a) { return a < 1; }\r\n".encode("utf-8")

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "f.cpp")
        with open(self.path, "wb") as f:
            f.write(self.ORIGINAL)
        self.journal = mutants.Journal(os.path.join(self.dir.name, "journal"))

    def tearDown(self):
        self.dir.cleanup()

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def test_every_way_out_writes_the_bytes_back(self):
        for failure in (RuntimeError("build broke"), KeyboardInterrupt(), mutants.Stopped()):
            with self.subTest(type(failure).__name__):
                with self.assertRaises(type(failure)):
                    with mutants.planted(self.path, "changed", self.journal):
                        self.assertEqual(self.read(), b"changed")
                        raise failure
                self.assertEqual(self.read(), self.ORIGINAL)
                self.assertEqual(os.listdir(self.journal.folder), [])

    def test_a_killed_run_is_mended_from_the_journal(self):
        self.journal.keep(self.path, self.ORIGINAL)
        with open(self.path, "wb") as f:
            f.write(b"the fault, left by a run killed outright")
        said = []
        self.journal.mend(said.append)
        self.assertEqual(self.read(), self.ORIGINAL)
        self.assertEqual(len(said), 1)
        self.assertEqual(os.listdir(self.journal.folder), [])


def take_slot(folder, i):
    """The fd holding slot i, or None when another holds it."""
    fd = os.open(os.path.join(folder, f"slot{i}"), os.O_WRONLY | os.O_CREAT, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return fd
    except OSError:
        os.close(fd)
        return None


class Slots(unittest.TestCase):
    def test_builds_wait_for_a_free_slot_share_it_and_let_it_go(self):
        with tempfile.TemporaryDirectory() as d:
            held = [take_slot(d, i) for i in (1, 2, 3)]  # the machine's other builds
            slot = mutants.SharedSlot(d, mutants.Processes(), grace=0)
            entered, leave = threading.Event(), threading.Event()

            def build():
                with slot.held():
                    entered.set()
                    leave.wait(60)

            t = threading.Thread(target=build)
            t.start()
            self.assertFalse(entered.wait(1.0), "built while every slot was taken")
            os.close(held[1])
            self.assertTrue(entered.wait(60))
            self.assertIsNone(take_slot(d, 2), "the tool does not hold the slot it builds in")
            with slot.held():  # a second build at once joins the slot already held
                pass
            leave.set()
            t.join(60)
            deadline = time.monotonic() + 60
            fd = None
            while fd is None and time.monotonic() < deadline:
                fd = take_slot(d, 2)
                time.sleep(0.05)
            self.assertIsNotNone(fd, "the slot was kept after the builds")
            for f in (held[0], held[2], fd):
                os.close(f)

    def test_a_stopped_run_stops_waiting(self):
        with tempfile.TemporaryDirectory() as d:
            held = [take_slot(d, i) for i in (1, 2, 3)]
            procs = mutants.Processes()
            slot = mutants.SharedSlot(d, procs)
            procs.stop_all()
            with self.assertRaises(mutants.Stopped):
                with slot.held():
                    pass
            for f in held:
                os.close(f)


# A project of one library file and one test program, with the faults of each
# kind: caught by the test, equal in effect (a survivor), not compiling, and
# hanging the test.
PROJECT = {
    "CMakeLists.txt": """\
cmake_minimum_required(VERSION 3.20)
project(tiny CXX)
add_executable(test_lib tests/lib_test.cpp lib/lib.cpp)
set_target_properties(test_lib PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
""",
    "lib/lib.cpp": """\
int clamp_low(int x) { return x < 0 ? 0 : x; }
int add_one(int x) { return x + 9; }
static_assert(sizeof(char) == 1);
extern "C" int usleep(unsigned);
unsigned count_to(unsigned n) {
    volatile unsigned i = 0;  // kept, so that the loop a fault makes endless is not taken out
    while (i < n) {
        i = i + 1;
        usleep(1000);  // the endless loop waits out the timeout rather than spinning a core through it
    }
    return i;
}
""",
    "tests/lib_test.cpp": """\
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
int clamp_low(int x);
int add_one(int x);
unsigned count_to(unsigned n);
int main() {
    if (const char* f = std::getenv("TINY_PID_FILE")) std::ofstream(f) << getpid();
    if (clamp_low(-3) != 0 || clamp_low(4) != 4) { std::puts("[  FAILED  ] Lib.ClampLow"); return 1; }
    if (add_one(1) != 10) { std::puts("[  FAILED  ] Lib.AddOne"); return 1; }
    if (count_to(3) != 3) { std::puts("[  FAILED  ] Lib.CountTo"); return 1; }
    return 0;
}
""",
}
# clamp_low's `<` made `<=` gives 0 for 0 either way; the rest are seen.
EXPECTED = {
    "lib/lib.cpp:1:33 '<' -> '<='": "survived",
    "lib/lib.cpp:2:31 '+ 9' -> '- 9'": "caught",
    "lib/lib.cpp:2:31 '+ 9' -> '+ 10'": "caught",
    "lib/lib.cpp:2:31 '+ 9' -> '+ 8'": "caught",
    "lib/lib.cpp:3:28 '==' -> '!='": "did not compile",
    "lib/lib.cpp:7:14 '<' -> '<='": "caught",
    "lib/lib.cpp:8:15 '+ 1' -> '- 1'": "caught",
    "lib/lib.cpp:8:15 '+ 1' -> '+ 2'": "caught",
    "lib/lib.cpp:8:15 '+ 1' -> '+ 0'": "timeout",
}


def have_tools():
    return all(subprocess.run(["sh", "-c", f"command -v {t}"], capture_output=True).returncode == 0
               for t in ("cmake", "ninja", "c++", "git"))


@unittest.skipUnless(have_tools(), "needs cmake, ninja, a C++ compiler and git")
class WholeRuns(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tree = self.dir.name
        for rel, text in PROJECT.items():
            os.makedirs(os.path.dirname(os.path.join(self.tree, rel)), exist_ok=True)
            with open(os.path.join(self.tree, rel), "w") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q", self.tree], check=True)
        with open(os.path.join(self.tree, ".gitignore"), "w") as f:
            f.write("/build-*/\n")
        self.original = self.source()

    def tearDown(self):
        self.dir.cleanup()

    def source(self):
        with open(os.path.join(self.tree, "lib", "lib.cpp"), "rb") as f:
            return f.read()

    def tool(self, *args, **kw):
        cmd = [sys.executable, TOOL, "--tree", self.tree, "--slots", "", "--test", "test_lib", "--timeout", "30"]
        return subprocess.Popen(cmd + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)

    def run_whole(self, *args):
        p = self.tool("--json", os.path.join(self.tree, "out.json"), "lib/lib.cpp", *args)
        out, _ = p.communicate(timeout=600)
        self.assertEqual(p.returncode, 1, out)  # survivors make the run fail
        import json

        with open(os.path.join(self.tree, "out.json")) as f:
            got = {r["id"]: r["status"] for r in json.load(f)}
        self.assertEqual(got, EXPECTED, out)
        self.assertEqual(self.source(), self.original)
        self.assertIn("lib/lib.cpp:1:33 '<' -> '<='  | int clamp_low(int x) { return x < 0 ? 0 : x; }", out)
        self.assertRegex(out, r"\| lib/lib\.cpp \| 9 +\| 1 +\| 7 \(1 by timeout\) \| 1 +\|")
        return out

    def test_in_place_then_again_on_the_survivors(self):
        self.run_whole()
        p = self.tool("--rerun", os.path.join(self.tree, "build-mutants", "mutants-survivors.txt"))
        out, _ = p.communicate(timeout=600)
        self.assertIn("[1/1] lib/lib.cpp:1:33 '<' -> '<=': survived", out)

    def test_in_copies_of_the_tree(self):
        self.run_whole("--jobs", "2")
        self.assertEqual(sorted(os.listdir(os.path.join(self.tree, "build-mutants", "scratch"))), ["1", "2"])

    def start_hanging(self):
        pid_file = os.path.join(self.tree, "pid")
        p = self.tool("--only", "lib/lib.cpp:8:15 '+ 1' -> '+ 0'", env=dict(os.environ, TINY_PID_FILE=pid_file))
        deadline = time.monotonic() + 300
        # The baseline run writes the pid file too: wait for the mutant's own run.
        while time.monotonic() < deadline:
            if b"i + 0" in self.source() and os.path.exists(pid_file):
                with open(pid_file) as f:
                    pid = f.read().strip()
                if pid and os.path.exists(f"/proc/{pid}") and b"i + 0" in self.source():
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if b"test_lib" in f.read():
                            return p, int(pid)
            time.sleep(0.1)
        p.kill()
        self.fail("the hanging mutant's test never started")

    def test_ending_signals_write_the_file_back_and_end_the_tests(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(sig).name):
                p, test_pid = self.start_hanging()
                p.send_signal(sig)
                out, _ = p.communicate(timeout=120)
                self.assertEqual(p.returncode, 130, out)
                self.assertIn("stopped; every file is written back", out)
                self.assertEqual(self.source(), self.original)
                deadline = time.monotonic() + 60
                while os.path.exists(f"/proc/{test_pid}") and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertFalse(os.path.exists(f"/proc/{test_pid}"), "the mutant's test still runs")

    def test_a_run_killed_outright_is_mended_on_the_next_start(self):
        p, test_pid = self.start_hanging()
        p.kill()
        p.communicate()
        os.killpg(os.getpgid(test_pid), signal.SIGKILL)  # the orphan the killed tool could not end
        self.assertIn(b"i + 0", self.source())
        q = self.tool("--list", "lib/lib.cpp")
        out, _ = q.communicate(timeout=120)
        self.assertIn("still held a fault from a run that was killed; written back", out)
        self.assertEqual(self.source(), self.original)
        self.assertIn("9 faults in 1 files", out)


if __name__ == "__main__":
    unittest.main()
