#!/usr/bin/env python3
"""The kept-files check (kept_files.py) on made-up trees: each way of making a
file outside base/ is refused, a named exception passes, and the list of
writers and readers must name exactly the files that call base's functions."""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kept_files
from check_run import run_main


def tree(files, kept="", raw=""):
    root = tempfile.mkdtemp(prefix="orv-kept-")
    files = dict(files)
    files.setdefault("base/regular_file.cpp", "int f() { return ::open(\"x\", O_CREAT); }\n")
    files["tests/checks/kept_files.txt"] = "# list\n" + kept
    files["tests/checks/raw_file_writes.txt"] = "# exceptions\n" + raw
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


def run(root):
    return run_main(kept_files.main, ["--root", root])


CASES = [
    # (name, files, kept list, exceptions, passes, words in the output)
    ("a clean tree", {"app/a.cpp": "int a() { return 1; }\n"}, "", "", True, "no file is made"),
    ("a planted std::ofstream", {"app/a.cpp": "#include <fstream>\nvoid a() { std::ofstream out(\"x\"); }\n"}, "", "",
     False, "app/a.cpp:2: std::ofstream"),
    ("fopen", {"data/b.cpp": "void b() { auto* f = std::fopen(\"x\", \"w\"); }\n"}, "", "", False, "data/b.cpp:1: fopen"),
    ("copy_file", {"core/c.cpp": "void c() { std::filesystem::copy_file(a, b); }\n"}, "", "", False,
     "core/c.cpp:1: std::filesystem::copy_file"),
    ("an open that creates, over two lines",
     {"platform/d.cpp": "int d() {\n  return ::open(p.c_str(),\n                O_WRONLY | O_CREAT, 0644);\n}\n"}, "", "",
     False, "platform/d.cpp:2: open(... O_CREAT ...)"),
    ("openat that creates", {"engine/e.cpp": "int e() { return openat(dir, n, O_CREAT | O_EXCL); }\n"}, "", "", False,
     "engine/e.cpp:1: open(... O_CREAT ...)"),
    ("an open that only reads", {"engine/e.cpp": "int e() { return ::open(p, O_RDONLY); }\n"}, "", "", True,
     "no file is made"),
    ("words in comments and texts",
     {"app/f.cpp": "// std::ofstream out;\nconst char* t = \"fopen( O_CREAT std::ofstream\";\nint n = 10'000;\n"}, "", "",
     True, "no file is made"),
    ("base's own home is where files are made", {"base/g.cpp": "void g() { std::ofstream out(\"x\"); }\n"}, "", "",
     True, "no file is made"),
    ("a named exception", {"app/h.cpp": "void h() { std::ofstream out(\"x\"); }\n"}, "",
     "app/h.cpp std::ofstream because a reason\n", True, "1 named exceptions"),
    ("an exception no longer needed", {"app/h.cpp": "void h() {}\n"}, "", "app/h.cpp std::ofstream because\n", False,
     "take them out of raw_file_writes.txt"),
    ("a caller of base not in the list",
     {"app/i.cpp": "void i() { (void)base::write_own_file(root, file, text); }\n"}, "", "", False,
     "not in kept_files.txt"),
    ("a caller in the list", {"app/i.cpp": "void i() { (void)base::read_own_file(root, file, 10); }\n"},
     "store app/i.cpp the store\n", "", True, "1 writers and readers"),
    ("sqlite3_open outside the one open, to read as well",
     {"data/k.cpp": "int k() { return sqlite3_open_v2(name, &db, SQLITE_OPEN_READONLY, nullptr); }\n"}, "", "",
     False, "data/k.cpp:1: sqlite3_open"),
    ("sqlite3_open in the one open",
     {"core/kept_database.cpp": "int k() { return sqlite3_open_v2(name, &db, flags, vfs); }\n"}, "", "", True,
     "no file is made"),
    ("a removal by path", {"app/r.cpp": "void r() { std::error_code ec;\n  fs::remove(dir / name, ec); }\n"}, "", "",
     False, "app/r.cpp:2: std::filesystem::remove"),
    ("remove_all", {"core/r.cpp": "void r() { std::filesystem::remove_all(dir); }\n"}, "", "", False,
     "core/r.cpp:1: std::filesystem::remove_all"),
    ("a rename by path", {"data/r.cpp": "void r() { fs::rename(a, b, ec); }\n"}, "", "", False,
     "data/r.cpp:1: std::filesystem::rename"),
    ("unlink", {"platform/r.cpp": "void r() { ::unlink(p.c_str()); }\n"}, "", "", False, "platform/r.cpp:1: unlink"),
    ("unlinkat", {"engine/r.cpp": "void r() { unlinkat(fd, n, 0); }\n"}, "", "", False, "engine/r.cpp:1: unlink"),
    ("rmdir", {"app/r.cpp": "void r() { ::rmdir(p.c_str()); }\n"}, "", "", False, "app/r.cpp:1: rmdir"),
    ("the C library's remove", {"app/r.cpp": "void r() { std::remove(p.c_str()); ::remove(q); }\n"}, "", "", False,
     "app/r.cpp:1: ::remove"),
    ("the C library's rename", {"app/r.cpp": "void r() { ::rename(a, b); renameat2(d, a, d, b, 0); }\n"}, "", "",
     False, "app/r.cpp:1: ::rename"),
    ("removals that are no file's",
     {"app/s.cpp": "void s() { v.erase(std::remove(v.begin(), v.end(), f(x)), v.end()); store.remove(a, b);\n"
                   "  keys->remove(k); commit_script_rename(cx, t); unlink_node(n); }\n"}, "", "", True,
     "no file is made"),
    ("a named removal", {"app/r.cpp": "void r() { ::unlink(p.c_str()); }\n"}, "",
     "app/r.cpp unlink a socket, no kept file\n", True, "1 named exceptions"),
    ("a folder made by its path", {"app/m.cpp": "void m() { std::filesystem::create_directories(p, ec); }\n"}, "", "",
     False, "app/m.cpp:1: create_directories"),
    ("create_directory", {"core/m.cpp": "void m() { fs::create_directory(p); }\n"}, "", "", False,
     "core/m.cpp:1: create_directories"),
    ("a folder listed by its path", {"data/l.cpp": "void l() { for (auto& e : fs::directory_iterator(d)) {} }\n"}, "", "",
     False, "data/l.cpp:1: directory_iterator"),
    ("a tree listed by its path",
     {"app/l.cpp": "void l() {\n  std::filesystem::recursive_directory_iterator it(d, ec); }\n"}, "", "", False,
     "app/l.cpp:2: directory_iterator"),
    ("a date read by path", {"engine/t.cpp": "auto t() { return fs::last_write_time(p, ec); }\n"}, "", "", False,
     "engine/t.cpp:1: last_write_time"),
    ("a size read by path", {"app/z.cpp": "auto z() { return std::filesystem::file_size(p, ec) + e.file_size(); }\n"}, "",
     "", False, "app/z.cpp:1: file_size"),
    ("a kind read by path", {"core/k.cpp": "bool k() { return fs::is_symlink(fs::symlink_status(p, ec)); }\n"}, "", "",
     False, "core/k.cpp:1: status"),
    ("status through a link", {"app/k.cpp": "auto k() { return std::filesystem::status(p, ec).permissions(); }\n"}, "",
     "", False, "app/k.cpp:1: status"),
    ("an entry's own kind", {"app/k.cpp": "bool k() { return it->symlink_status(ec).type() == d; }\n"}, "", "", False,
     "app/k.cpp:1: status"),
    ("opendir", {"platform/o.cpp": "void o() { DIR* d = ::opendir(p); DIR* e = fdopendir(fd); }\n"}, "", "", False,
     "platform/o.cpp:1: opendir"),
    ("stat by path", {"core/s.cpp": "bool s() { struct stat st {};\n  return ::stat(p.c_str(), &st) == 0; }\n"}, "", "",
     False, "core/s.cpp:2: stat"),
    ("lstat", {"app/s.cpp": "bool s() { struct stat st {}; return lstat(p, &st) == 0; }\n"}, "", "", False,
     "app/s.cpp:1: stat"),
    ("looks that are no path's",
     {"data/n.cpp": "void n() { struct stat st {}; ::fstat(fd, &st); b.file_size = 3; x_file_size(f, &n);\n"
                    "  status(s, code); chart.status(); fstatat(fd, n, &st, 0); coro_status(c); }\n"}, "", "",
     True, "no file is made"),
    ("a named look by path", {"agent/p.cpp": "bool p() { struct stat st {}; return ::stat(p, &st) == 0; }\n"}, "",
     "agent/p.cpp stat a program on the PATH\n", True, "1 named exceptions"),
    ("a listed file that calls nothing", {"app/j.cpp": "void j() {}\n"}, "store app/j.cpp the store\n", "", False,
     "keep no file through"),
]


def main():
    failed = 0
    for name, files, kept, raw, passes, words in CASES:
        code, out = run(tree(files, kept, raw))
        ok = (code == 0) == passes and words in out
        if not ok:
            failed += 1
            print(f"FAIL {name}: exit {code}, expected {'pass' if passes else 'refusal'} saying {words!r}:\n{out}")
        else:
            print(f"ok   {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
