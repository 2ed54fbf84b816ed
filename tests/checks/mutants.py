#!/usr/bin/env python3
"""Plants one small fault at a time in C++ source files, rebuilds one test
program and runs it whole: a fault that every test lets through is a survivor,
listed with its line so that a test can be written for it.

    tests/checks/mutants.py engine/broker.cpp                 # in build-mutants/, test_engine
    tests/checks/mutants.py series/ta.cpp --limit 40 --jobs 3  # 40 sites spread over the file, 3 at once
    tests/checks/mutants.py engine/report.cpp --lines 120-160 --list
    tests/checks/mutants.py --rerun build-mutants/mutants-survivors.txt

The faults: `<` and `<=`, `>` and `>=`, `==` and `!=`, `&&` and `||`, binary
`+` and `-`, and a small integer added or taken away one more or one less
(`+ 1` made `+ 2` and `+ 0`). Only operators that stand between two operands
with space on both sides are taken (the tree is clang-format's, which spaces
binary operators and nothing else): never comments, strings, characters,
preprocessor lines, a template's angle brackets, `->`, `<<`, `>>`, `++` or `--`.
The same files give the same faults in the same order, each named by an id
(`file:line:col 'old' -> 'new'`) that --only and --rerun take back.

A file is changed only while its mutant builds and runs, and is written back
byte for byte on every way out (a failed build, an exception, Ctrl-C, SIGTERM;
a copy kept in the build folder mends it on the next start if the tool itself
was killed). With --jobs N the work happens in N copies of the tree kept in the
build folder, and the tree itself is only read.
"""

import argparse
import bisect
import contextlib
import fcntl
import hashlib
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

# ---------------------------------------------------------------- the lexer

KEYWORDS = set(
    """alignas alignof asm auto bool break case catch char char8_t char16_t char32_t class concept const
    consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default delete do
    double dynamic_cast else enum explicit export extern float for friend goto if inline int long mutable
    namespace new noexcept operator private protected public register reinterpret_cast requires return short
    signed sizeof static static_assert static_cast struct switch template thread_local throw try typedef
    typeid typename union unsigned using virtual void volatile wchar_t while and or not xor bitand bitor compl
    and_eq or_eq xor_eq not_eq""".split()
)
# Keywords that end an operand (`this - other`), and those that start one.
VALUE_WORDS = {"this", "true", "false", "nullptr"}
STARTING_WORDS = VALUE_WORDS | {
    "sizeof", "alignof", "static_cast", "const_cast", "reinterpret_cast", "dynamic_cast", "new", "noexcept",
    "typeid", "decltype", "requires", "not", "co_await",
}

PUNCTUATORS = sorted(
    """>>= <<= <=> ->* ... -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= :: .* ##""".split(),
    key=len,
    reverse=True,
)

RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
STRING = re.compile(r'(?:u8|u|U|L)?"')
CHARACTER = re.compile(r"(?:u8|u|U|L)?'")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


@dataclass
class Token:
    kind: str  # "id", "num", "str", "chr" or "op"
    text: str
    start: int
    end: int


def _quoted_end(text, i, quote):
    """The offset after the literal whose opening quote is at i."""
    j = i + 1
    while j < len(text):
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c == quote or c == "\n":
            return j + 1
        j += 1
    return len(text)


def tokens(text):
    """The tokens of C++ text, without comments and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "\\" and text.startswith("\n", i + 1):
            i += 2
            continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations: includes and macros stay as they are.
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0:
                    j = n
                    break
                if text[j - 1] == "\\":
                    j += 1
                    continue
                break
            i = j
            continue
        line_start = False
        m = RAW_STRING.match(text, i)
        if m:
            close = ")" + m.group(1) + '"'
            j = text.find(close, m.end())
            end = n if j < 0 else j + len(close)
            out.append(Token("str", text[i:end], i, end))
            i = end
            continue
        m = STRING.match(text, i)
        if m:
            end = _quoted_end(text, m.end() - 1, '"')
            out.append(Token("str", text[i:end], i, end))
            i = end
            continue
        m = CHARACTER.match(text, i)
        if m:
            end = _quoted_end(text, m.end() - 1, "'")
            out.append(Token("chr", text[i:end], i, end))
            i = end
            continue
        m = IDENTIFIER.match(text, i)
        if m:
            out.append(Token("id", m.group(0), i, m.end()))
            i = m.end()
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A pp-number: digits, letters, dots, digit separators and exponent signs.
            j = i + 1
            while j < n:
                d = text[j]
                if d.isalnum() or d in "._":
                    j += 1
                elif d == "'" and j + 1 < n and text[j + 1].isalnum():
                    j += 2
                elif d in "+-" and text[j - 1] in "eEpP":
                    j += 1
                else:
                    break
            out.append(Token("num", text[i:j], i, j))
            i = j
            continue
        for p in PUNCTUATORS:
            if text.startswith(p, i):
                out.append(Token("op", p, i, i + len(p)))
                i += len(p)
                break
        else:
            out.append(Token("op", c, i, i + 1))
            i += 1
    return out


# ---------------------------------------------------------------- the faults

SWAPS = {
    "<": "<=", "<=": "<", ">": ">=", ">=": ">",
    "==": "!=", "!=": "==",
    "&&": "||", "||": "&&",
    "+": "-", "-": "+",
}
KINDS = {"<": "cmp", "<=": "cmp", ">": "cmp", ">=": "cmp", "==": "eq", "!=": "eq", "&&": "logic", "||": "logic"}
ALL_KINDS = ("cmp", "eq", "logic", "add", "offset")
SMALL_INT = re.compile(r"([0-9])([uUlLzZ]*)")


@dataclass
class Mutant:
    path: str  # as given, relative to the tree
    line: int
    col: int
    old: str
    new: str
    kind: str
    edits: list  # (start, end, replacement) on the file's text
    source: str = ""  # the line as it stands, stripped

    @property
    def ident(self):
        return f"{self.path}:{self.line}:{self.col} '{self.old}' -> '{self.new}'"

    def apply(self, text):
        for start, end, repl in sorted(self.edits, reverse=True):
            text = text[:start] + repl + text[end:]
        return text


def _ends_operand(t):
    if t.kind in ("num", "str", "chr"):
        return True
    if t.kind == "id":
        return t.text not in KEYWORDS or t.text in VALUE_WORDS
    return t.text in (")", "]")


def _starts_operand(t):
    if t.kind in ("num", "str", "chr"):
        return True
    if t.kind == "id":
        return t.text not in KEYWORDS or t.text in STARTING_WORDS
    return t.text in ("(", "!", "~", "-", "+", "*", "&", "::", "[", "{", "++", "--")


def find_mutants(path, text, kinds=ALL_KINDS):
    """Every fault the rules plant in text, in the order of the file."""
    toks = tokens(text)
    newlines = [i for i, c in enumerate(text) if c == "\n"]
    lines = text.split("\n")

    def where(offset):
        line = bisect.bisect_left(newlines, offset)  # 0-based
        col = offset - (newlines[line - 1] + 1 if line else 0)
        return line + 1, col + 1

    out = []
    for k in range(1, len(toks) - 1):
        t, prev, nxt = toks[k], toks[k - 1], toks[k + 1]
        if t.kind != "op" or t.text not in SWAPS:
            continue
        spaced = t.start > 0 and text[t.start - 1].isspace() and t.end < len(text) and text[t.end].isspace()
        if not (spaced and _ends_operand(prev) and _starts_operand(nxt)):
            continue
        line, col = where(t.start)
        source = lines[line - 1].strip()

        def add(old, new, kind, edits):
            if kind in kinds:
                out.append(Mutant(path, line, col, old, new, kind, edits, source))

        small = SMALL_INT.fullmatch(nxt.text) if nxt.kind == "num" else None
        if t.text in "+-" and small:
            # An offset by a small integer: the other sign, and one more and one less.
            value, suffix = int(small.group(1)), small.group(2)
            old = f"{t.text} {nxt.text}"
            add(old, f"{SWAPS[t.text]} {nxt.text}", "offset", [(t.start, t.end, SWAPS[t.text])])
            for other in (value + 1, value - 1):
                if 0 <= other != value:
                    repl = f"{other}{suffix}"
                    add(old, f"{t.text} {repl}", "offset", [(nxt.start, nxt.end, repl)])
            continue
        add(t.text, SWAPS[t.text], KINDS.get(t.text, "add"), [(t.start, t.end, SWAPS[t.text])])
    return out


def parse_lines(spec):
    """'10-20,40' as a set test: line in spec."""
    ranges = []
    for part in spec.split(","):
        part = part.strip()
        if not part:
            continue
        a, _, b = part.partition("-")
        ranges.append((int(a), int(b or a)))
    return lambda line: any(a <= line <= b for a, b in ranges)


def spread(items, limit):
    """At most limit of items, taken evenly over the list (the same ones every time)."""
    if limit is None or len(items) <= limit:
        return list(items)
    return [items[(2 * i + 1) * len(items) // (2 * limit)] for i in range(limit)]


ID_FORM = re.compile(r"^(\S+?):(\d+):(\d+) '(.*?)' -> '(.*?)'(?:\s|$)")


def parse_ident(line):
    m = ID_FORM.match(line.strip())
    if not m:
        return None
    return m.group(1), int(m.group(2)), int(m.group(3)), m.group(4), m.group(5)


# ---------------------------------------------------------------- planting and restoring


def _digest(data):
    return hashlib.sha256(data).hexdigest()


class Journal:
    """Copies of the files while a fault stands in them, so that a run killed
    outright (SIGKILL, a lost machine) is mended on the next start."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def _entry(self, path):
        return os.path.join(self.folder, hashlib.sha256(os.path.abspath(path).encode()).hexdigest()[:24])

    def keep(self, path, data):
        entry = self._entry(path)
        with open(entry + ".tmp", "wb") as f:
            f.write(os.path.abspath(path).encode() + b"\n" + data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(entry + ".tmp", entry)

    def drop(self, path):
        with contextlib.suppress(FileNotFoundError):
            os.remove(self._entry(path))

    def mend(self, say):
        """Writes back every file a killed run left with its fault in it."""
        for name in sorted(os.listdir(self.folder)):
            entry = os.path.join(self.folder, name)
            if name.endswith(".tmp"):
                os.remove(entry)
                continue
            with open(entry, "rb") as f:
                target, _, data = f.read().partition(b"\n")
            target = target.decode()
            if os.path.exists(target) and _read(target) != data:
                write_back(target, data)
                say(f"mutants: {target} still held a fault from a run that was killed; written back")
            os.remove(entry)


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def write_back(path, original):
    """Writes original to path and checks that the file now holds exactly it."""
    for _ in range(3):
        with open(path, "wb") as f:
            f.write(original)
            f.flush()
            os.fsync(f.fileno())
        if _read(path) == original:
            return
    raise RuntimeError(f"{path} could not be written back to its original text")


@contextlib.contextmanager
def planted(path, mutant_text, journal=None):
    """The file holds mutant_text inside the block and its own bytes again after it, however the block ends."""
    original = _read(path)
    if journal:
        journal.keep(path, original)
    try:
        with open(path, "wb") as f:
            f.write(mutant_text.encode("utf-8"))
        yield
    finally:
        write_back(path, original)
        if journal:
            journal.drop(path)


# ---------------------------------------------------------------- processes

# This machine's build slots (files slot1..slot3 held with flock by every
# build); where the folder is absent the builds just run.
SLOT_DIR = "/work/helpers/locks"


class Processes:
    """The processes the tool started, each in a session of its own so that one
    that hangs is ended with everything it started, and all of them on Ctrl-C."""

    def __init__(self):
        self.lock = threading.Lock()
        self.live = set()
        self.stopping = threading.Event()

    def start(self, cmd, cwd, log, env=None):
        with self.lock:
            if self.stopping.is_set():
                raise Stopped()
            p = subprocess.Popen(
                ["nice", "-n", "5"] + cmd, cwd=cwd, stdout=log, stderr=subprocess.STDOUT, env=env,
                start_new_session=True,
            )
            self.live.add(p)
            return p

    def end(self, p):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        with self.lock:
            self.live.discard(p)

    def finished(self, p):
        with self.lock:
            self.live.discard(p)

    def stop_all(self):
        with self.lock:
            self.stopping.set()
            live = list(self.live)
        for p in live:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(p.pid, signal.SIGKILL)

    def run(self, cmd, cwd, log_path, timeout=None, env=None):
        """The exit status, or None when the deadline passed first."""
        with open(log_path, "wb") as log:
            p = self.start(cmd, cwd, log, env)
            try:
                rc = p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.end(p)
                return None
            self.finished(p)
        if self.stopping.is_set():
            raise Stopped()
        return rc


class Stopped(Exception):
    pass


class SharedSlot:
    """One of the machine's build slots, shared by the tool's own builds (one
    compile and one link each, fewer jobs together than a slot allows): the
    first build to need it takes it, and it is let go once no build has wanted
    it for a few seconds, so that the next mutant does not queue again behind
    every other build of the machine. Without the slots' folder it is nothing."""

    def __init__(self, slot_dir, procs, grace=10.0):
        self.slot_dir = slot_dir if slot_dir and os.path.isdir(slot_dir) else None
        self.procs = procs
        self.grace = grace
        self.cond = threading.Condition()
        self.fd = None
        self.taking = False
        self.users = 0
        self.idle_since = 0.0
        self.heavy = threading.Lock()  # a whole tree's first build has the slot's jobs to itself

    def _take(self):
        while True:
            for i in (1, 2, 3):
                fd = os.open(os.path.join(self.slot_dir, f"slot{i}"), os.O_WRONLY | os.O_CREAT, 0o666)
                try:
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    return fd
                except OSError:
                    os.close(fd)
            # As often as the other builds' wrapper looks (/work/bin/orv-slot):
            # one that looks less often waits behind every one of them.
            for _ in range(20):
                if self.procs.stopping.is_set():
                    raise Stopped()
                time.sleep(0.1)

    @contextlib.contextmanager
    def held(self):
        if not self.slot_dir:
            yield
            return
        with self.cond:
            self.users += 1
            try:
                while self.fd is None:
                    if self.taking:
                        self.cond.wait()
                        continue
                    self.taking = True
                    self.cond.release()
                    try:
                        fd = self._take()
                    finally:
                        self.cond.acquire()
                        self.taking = False
                    self.fd = fd
                    self.cond.notify_all()
                    threading.Thread(target=self._let_go_when_idle, daemon=True).start()
            except BaseException:
                self.users -= 1
                self.cond.notify_all()
                raise
        try:
            yield
        finally:
            with self.cond:
                self.users -= 1
                self.idle_since = time.monotonic()
                self.cond.notify_all()

    def _let_go_when_idle(self):
        with self.cond:
            while True:
                idle = self.users == 0 and time.monotonic() - self.idle_since >= self.grace
                if idle or self.procs.stopping.is_set():
                    fcntl.flock(self.fd, fcntl.LOCK_UN)
                    os.close(self.fd)
                    self.fd = None
                    return
                self.cond.wait(timeout=1.0)


# ---------------------------------------------------------------- a tree and its build


# Programs a test program runs besides itself: the series tests compare the
# study_run driver's output with recorded files.
NEEDS = {"test_series": ["study_run"]}
CONFIGURE = ["-G", "Ninja", "-DORV_UNITY=OFF", "-DORV_WERROR=OFF", "-DORV_BUILD_BENCH=OFF"]


def cache_value(build, name):
    with contextlib.suppress(FileNotFoundError):
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                key, _, value = line.partition("=")
                if key.split(":", 1)[0] == name:
                    return value.strip()
    return None


def tree_files(tree):
    """The tree's files that git keeps or would keep (not the ignored build folders)."""
    out = subprocess.run(
        ["git", "-C", tree, "ls-files", "-z", "-c", "-o", "--exclude-standard"], check=True, capture_output=True
    ).stdout
    return sorted({f for f in out.decode().split("\0") if f})


def sync_copy(tree, copy):
    """Makes copy hold the tree's files; a file already the same keeps its time,
    so that the copy's build redoes only what changed."""
    os.makedirs(copy, exist_ok=True)
    files = tree_files(tree)
    manifest = os.path.join(copy, ".mutants-files")
    with contextlib.suppress(FileNotFoundError):
        with open(manifest, encoding="utf-8") as f:
            for old in set(f.read().split("\0")) - set(files) - {""}:
                with contextlib.suppress(FileNotFoundError, IsADirectoryError):
                    os.remove(os.path.join(copy, old))
    for rel in files:
        src, dst = os.path.join(tree, rel), os.path.join(copy, rel)
        if os.path.islink(src):
            target = os.readlink(src)
            if not (os.path.islink(dst) and os.readlink(dst) == target):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(dst)
                os.makedirs(os.path.dirname(dst), exist_ok=True)
                os.symlink(target, dst)
            continue
        if not os.path.isfile(src):
            continue  # removed in the tree but not yet in git's index
        data = _read(src)
        if os.path.isfile(dst) and not os.path.islink(dst) and _read(dst) == data:
            continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as f:
            f.write(data)
        shutil.copymode(src, dst)
    with open(manifest, "w", encoding="utf-8") as f:
        f.write("\0".join(files))
    # The libraries the bootstrap fetched are shared, not copied.
    third = os.path.join(tree, "third_party")
    link = os.path.join(copy, "third_party")
    if os.path.exists(third) and not os.path.lexists(link):
        os.symlink(os.path.realpath(third), link)


@dataclass
class Worker:
    name: str
    tree: str
    build: str
    logs: str
    journal: Journal
    build_jobs: int
    slot: SharedSlot
    procs: Processes
    built: bool = False
    lock: threading.Lock = field(default_factory=threading.Lock)

    def configure(self, build_type):
        if os.path.exists(os.path.join(self.build, "build.ninja")):
            if (cache_value(self.build, "ORV_UNITY") or "ON").upper() in ("ON", "1", "TRUE", "YES"):
                raise SystemExit(f"mutants: {self.build} compiles in batches; "
                                 "give a folder configured with -DORV_UNITY=OFF")
            return
        rc = self.procs.run(
            ["cmake", "-S", self.tree, "-B", self.build, f"-DCMAKE_BUILD_TYPE={build_type}"] + CONFIGURE,
            self.tree, os.path.join(self.logs, "configure.log"),
        )
        if rc != 0:
            raise SystemExit(f"mutants: configuring {self.build} failed (see {self.logs}/configure.log)")

    def build_targets(self, targets, jobs, log_name):
        heavy = self.slot.heavy if jobs > 2 else contextlib.nullcontext()
        with heavy, self.slot.held():
            if self.procs.stopping.is_set():
                raise Stopped()
            rc = self.procs.run(
                ["cmake", "--build", self.build, "-j", str(jobs), "--target"] + targets,
                self.tree, os.path.join(self.logs, log_name),
            )
        return rc == 0

    def run_tests(self, programs, shards, timeout, gtest_filter):
        """("passed" | "failed" | "timeout", what failed first, seconds)."""
        began = time.monotonic()
        deadline = began + timeout if timeout else None
        for program in programs:
            exe = os.path.join(self.build, "tests", program)
            with tempfile.TemporaryDirectory(prefix="mutants-run-") as home:
                env = dict(os.environ)
                env.update(
                    HOME=home, TMPDIR=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                    GTEST_COLOR="no",
                )
                runs = []
                outcome = None
                try:
                    for s in range(shards):
                        shard_env = dict(env, GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(s))
                        log_path = os.path.join(self.logs, f"{program}.{s}.log")
                        cmd = [exe, "--gtest_fail_fast", "--gtest_brief=1"]
                        if gtest_filter:
                            cmd.append(f"--gtest_filter={gtest_filter}")
                        log = open(log_path, "wb")
                        try:
                            p = self.procs.start(cmd, os.path.dirname(exe), log, shard_env)
                        except BaseException:
                            log.close()
                            raise
                        runs.append((p, log, log_path))
                    pending = list(runs)
                    while pending and outcome is None:
                        if self.procs.stopping.is_set():
                            raise Stopped()
                        for r in list(pending):
                            rc = r[0].poll()
                            if rc is None:
                                continue
                            pending.remove(r)
                            self.procs.finished(r[0])
                            if rc != 0:
                                r[1].flush()
                                outcome = ("failed", first_failure(r[2], rc))
                                break
                        if outcome is None and pending:
                            if deadline and time.monotonic() > deadline:
                                outcome = ("timeout", f"still running after {timeout:.0f} s")
                                break
                            time.sleep(0.05)
                finally:
                    for p, log, _ in runs:
                        if p.poll() is None:
                            self.procs.end(p)
                        else:
                            self.procs.finished(p)
                        log.close()
                if outcome:
                    return outcome[0], outcome[1], time.monotonic() - began
        return "passed", "", time.monotonic() - began


def first_failure(log_path, rc):
    text = _read(log_path).decode("utf-8", "replace")
    failed = re.findall(r"^\[  FAILED  \] (\S+)", text, re.M)
    if failed:
        return failed[0]
    running = re.findall(r"^\[ RUN      \] (\S+)", text, re.M)
    how = f"signal {-rc}" if rc < 0 else f"exit status {rc}"
    return f"{how} in {running[-1]}" if running else how


# ---------------------------------------------------------------- one run


@dataclass
class Result:
    mutant: Mutant
    status: str  # "caught", "timeout", "survived", "did not compile"
    detail: str = ""
    seconds: float = 0.0


def try_mutant(worker, mutant, targets, programs, shards, timeout, gtest_filter):
    path = os.path.join(worker.tree, mutant.path)
    text = _read(path).decode("utf-8")
    began = time.monotonic()
    with planted(path, mutant.apply(text), worker.journal):
        if not worker.build_targets(targets, 2, "build.log"):
            return Result(mutant, "did not compile", "", time.monotonic() - began)
        status, detail, _ = worker.run_tests(programs, shards, timeout, gtest_filter)
    status = {"passed": "survived", "failed": "caught"}.get(status, status)
    return Result(mutant, status, detail, time.monotonic() - began)


def programs_for(path, asked):
    """The test programs a file's mutants run: those asked for, else its component's."""
    return list(asked) if asked else [f"test_{path.split('/', 1)[0]}"]


def collect(args, tree):
    """The mutants asked for, in a fixed order."""
    kinds = tuple(k.strip() for k in args.kinds.split(",")) if args.kinds else ALL_KINDS
    for k in kinds:
        if k not in ALL_KINDS:
            raise SystemExit(f"mutants: no kind of fault named {k} (kinds: {', '.join(ALL_KINDS)})")
    wanted = []
    for line in args.only or []:
        wanted.append(line)
    for name in args.rerun or []:
        with open(name, encoding="utf-8") as f:
            wanted += [ln for ln in f if ln.strip() and not ln.lstrip().startswith("#")]
    files = list(args.files)
    ids = []
    for w in wanted:
        ident = parse_ident(w)
        if not ident:
            raise SystemExit(f"mutants: not a mutant's id: {w.strip()}")
        ids.append(ident)
        if ident[0] not in files:
            files.append(ident[0])
    if not files:
        raise SystemExit("mutants: name at least one file (or --only / --rerun)")
    chosen = parse_lines(args.lines) if args.lines else None
    out = []
    for rel in files:
        full = os.path.join(tree, rel)
        if not os.path.isfile(full):
            raise SystemExit(f"mutants: no file {rel} in {tree}")
        found = find_mutants(rel, _read(full).decode("utf-8"), kinds if not ids else ALL_KINDS)
        if ids:
            by_id = {(m.path, m.line, m.col, m.old, m.new): m for m in found}
            for ident in ids:
                if ident[0] != rel:
                    continue
                if ident not in by_id:
                    raise SystemExit(f"mutants: {ident[0]}:{ident[1]}:{ident[2]} '{ident[3]}' -> '{ident[4]}' "
                                     "is not a fault of the file as it stands")
                out.append(by_id[ident])
            continue
        if chosen:
            found = [m for m in found if chosen(m.line)]
        out += spread(found, args.limit)
    return out


def summary(results, files):
    rows = []
    for rel in files:
        rs = [r for r in results if r.mutant.path == rel]
        if not rs:
            continue
        count = lambda *s: sum(1 for r in rs if r.status in s)
        rows.append((rel, len(rs), count("did not compile"), count("caught", "timeout"), count("timeout"),
                     count("survived")))
    return rows


def table_text(rows):
    head = ["file", "planted", "did not compile", "caught", "survivors"]
    body = []
    for rel, planted_n, nc, caught, timeouts, survived in rows:
        body.append([rel, str(planted_n), str(nc), f"{caught}" + (f" ({timeouts} by timeout)" if timeouts else ""),
                     str(survived)])
    if len(rows) > 1:
        tot = [sum(r[i] for r in rows) for i in range(1, 6)]
        body.append(["all", str(tot[0]), str(tot[1]), f"{tot[2]}" + (f" ({tot[3]} by timeout)" if tot[3] else ""),
                     str(tot[4])])
    widths = [max(len(x) for x in col) for col in zip(head, *body)]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    return "\n".join([line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + [line(b) for b in body])


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], formatter_class=argparse.RawTextHelpFormatter)
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    add = ap.add_argument
    add("files", nargs="*", help="source files, relative to the tree's top")
    add("--tree", default=top, help="the source tree (default: this script's)")
    add("--build", default="build-mutants",
        help="build folder without batches, inside the tree; configured when missing (default %(default)s)")
    add("--test", action="append",
        help="test program to run whole, e.g. test_engine (default: each file's component's); may repeat")
    add("--lines", help="only these lines, e.g. 80-120,300")
    add("--limit", type=int, help="at most this many faults per file, spread evenly over it")
    add("--kinds", help=f"only these kinds of fault ({','.join(ALL_KINDS)})")
    add("--only", action="append", help="one mutant by its id (may repeat)")
    add("--rerun", action="append", help="a file of mutants' ids, one a line (as the survivors file)")
    add("--list", action="store_true", help="list the faults and plant none")
    add("--jobs", type=int, default=1, help="mutants at once, each in its own copy of the tree (default 1: in place)")
    add("--scratch", action="store_true", help="work in a copy of the tree even with one job")
    add("--shards", type=int, default=1, help="run each test program as this many shards at once (default 1)")
    add("--timeout", type=float,
        help="seconds a mutant's tests may take (default: five times the tests' own time, at least 120)")
    add("--filter", help="a --gtest_filter for quick tries (the default runs every test)")
    add("--build-jobs", type=int, default=5, help="-j of the first build of each tree (default 5)")
    add("--slots", default=SLOT_DIR, help="folder of build slots slot1..3 held with flock, used when it exists")
    add("--survivors", help="file to write the survivors' ids to (default: BUILD/mutants-survivors.txt)")
    add("--json", help="file to write every result to")
    args = ap.parse_args(argv)

    tree = os.path.abspath(args.tree)
    build = os.path.join(tree, args.build)
    os.makedirs(build, exist_ok=True)
    # One run at a time in a build folder: two would plant faults in the same
    # files and mend each other's. The lock file names the run that holds it.
    run_lock = os.open(os.path.join(build, "mutants.lock"), os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(run_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        holder = os.pread(run_lock, 32, 0).decode(errors="replace").strip()
        raise SystemExit(f"mutants: another run (process {holder}) works in {build}")
    os.ftruncate(run_lock, 0)
    os.pwrite(run_lock, f"{os.getpid()}\n".encode(), 0)
    journal = Journal(os.path.join(build, "mutants-planted"))
    say_lock = threading.Lock()

    def say(text):
        with say_lock:
            print(text, flush=True)

    journal.mend(say)  # before anything reads the files
    mutants = collect(args, tree)
    files = list(dict.fromkeys(m.path for m in mutants))
    if args.list:
        for m in mutants:
            print(f"{m.ident}  | {m.source}")
        print(f"{len(mutants)} faults in {len(files)} files")
        return 0
    if not mutants:
        print("mutants: no faults to plant in these lines")
        return 0
    programs = {rel: programs_for(rel, args.test or []) for rel in files}
    every = list(dict.fromkeys(p for rel in files for p in programs[rel]))
    targets = list(dict.fromkeys(every + [n for p in every for n in NEEDS.get(p, [])]))

    procs = Processes()
    build_type = cache_value(build, "CMAKE_BUILD_TYPE") or "RelWithDebInfo"
    workers = []
    in_place = args.jobs <= 1 and not args.scratch
    rel_build = os.path.relpath(build, tree)
    if rel_build.startswith(".."):
        rel_build = "build-mutants"
    slot = SharedSlot(args.slots, procs)
    for i in range(max(1, args.jobs)):
        wtree = tree if in_place else os.path.join(build, "scratch", str(i + 1))
        wbuild = build if in_place else os.path.join(wtree, rel_build)
        logs = os.path.join(build, "mutants-logs", "main" if in_place else str(i + 1))
        os.makedirs(logs, exist_ok=True)
        workers.append(Worker(f"w{i + 1}", wtree, wbuild, logs, journal, args.build_jobs, slot, procs))

    # Ctrl-C, SIGTERM and SIGHUP end the run the same way: every process
    # stopped, every file written back (the workers' finally blocks, then the
    # journal once more). A second signal only stops the processes again, so
    # that nothing cuts the writing back short.
    def on_signal(signum, _frame):
        for s in ending:
            signal.signal(s, lambda *_: procs.stop_all())
        raise KeyboardInterrupt()

    ending = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
    for s in ending:
        signal.signal(s, on_signal)

    results = []
    crew = Crew(procs)
    stopped = False
    try:
        say(f"mutants: {len(mutants)} faults in {', '.join(files)}; tests: {' '.join(every)}; "
            f"{'in place' if in_place else f'{len(workers)} copies of the tree'} in {args.build}")

        def prepare(w):
            if not in_place:
                sync_copy(tree, w.tree)
            w.configure(build_type)
            if not w.build_targets(targets, w.build_jobs, "prepare.log"):
                raise SystemExit(f"mutants: the tree without faults does not build (see {w.logs}/prepare.log)")

        # Every tree builds as it stands first; the first one's tests must pass there.
        timeout = args.timeout
        crew.start(prepare, workers)
        crew.wait()
        timeouts = {}
        for program in every:
            status, detail, took = workers[0].run_tests([program], args.shards, None, args.filter)
            if status != "passed":
                raise SystemExit(f"mutants: {program} fails with no fault planted ({detail}); see {workers[0].logs}")
            timeouts[program] = timeout or max(120.0, 5 * took)
            say(f"mutants: {program} passes as the tree stands in {took:.0f} s; "
                f"with a fault planted it may take {timeouts[program]:.0f} s")

        work = queue.Queue()
        for i, m in enumerate(mutants):
            work.put((i, m))
        done = [0]

        def serve(w):
            while not procs.stopping.is_set():
                try:
                    i, m = work.get_nowait()
                except queue.Empty:
                    return
                mine = programs[m.path]
                r = try_mutant(w, m, targets, mine, args.shards, sum(timeouts[p] for p in mine), args.filter)
                with say_lock:
                    results.append((i, r))
                    done[0] += 1
                    tail = f" ({r.detail})" if r.detail else ""
                    print(f"[{done[0]}/{len(mutants)}] {m.ident}: {r.status}{tail}, {r.seconds:.0f} s", flush=True)

        crew = Crew(procs)
        crew.start(serve, workers)
        crew.wait()
    except KeyboardInterrupt:
        stopped = True
    finally:
        procs.stop_all()
        crew.settle()
        journal.mend(say)
    if stopped:
        say("mutants: stopped; every file is written back")
        return 130

    results = [r for _, r in sorted(results, key=lambda x: x[0])]
    survivors = [r for r in results if r.status == "survived"]
    if survivors:
        print("\nSurvivors (no test saw them):")
        for r in survivors:
            print(f"{r.mutant.ident}  | {r.mutant.source}")
    print()
    print(table_text(summary(results, files)))
    out = args.survivors or os.path.join(build, "mutants-survivors.txt")
    with open(out, "w", encoding="utf-8") as f:
        for r in survivors:
            f.write(f"{r.mutant.ident}  | {r.mutant.source}\n")
    print(f"\nsurvivors' ids in {out} (give it to --rerun)")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump([{"id": r.mutant.ident, "kind": r.mutant.kind, "status": r.status, "detail": r.detail,
                        "seconds": round(r.seconds, 1), "source": r.mutant.source} for r in results], f, indent=1)
    return 1 if survivors else 0


class Crew:
    """Worker threads, whose ends the main thread waits for on events of their
    own: a join that Ctrl-C cuts short can take a running thread for ended."""

    def __init__(self, procs):
        self.procs = procs
        self.failures = []
        self.ends = []

    def start(self, fn, items):
        for item in items:
            ended = threading.Event()

            def run(item=item, ended=ended):
                try:
                    fn(item)
                except Stopped:
                    pass
                except BaseException as e:  # handed to the main thread, which stops the others
                    self.failures.append(e)
                finally:
                    ended.set()

            self.ends.append(ended)
            threading.Thread(target=run, daemon=True).start()

    def wait(self):
        """Until every thread has ended; the first failure stops the others and is raised."""
        while not all(e.is_set() for e in self.ends):
            time.sleep(0.2)
            if self.failures:
                self.procs.stop_all()
        if self.failures:
            raise self.failures[0]

    def settle(self, seconds=300):
        deadline = time.monotonic() + seconds
        for e in self.ends:
            e.wait(max(0.0, deadline - time.monotonic()))


if __name__ == "__main__":
    sys.exit(main())
