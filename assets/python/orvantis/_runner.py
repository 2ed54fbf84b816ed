"""Runs one Orvantis Python script for the application.

It answers JSON requests, one per line, and is not for direct use. Replies go
to file descriptor 3 when the application opened it, so that nothing the
script writes to its standard output can reach the reply stream.
"""

import errno
import io
import json
import math
import os
import sys
import threading
import traceback

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import orvantis  # noqa: E402
import orvantis.ta  # noqa: E402
from orvantis import _state  # noqa: E402

sys.modules["emberlane"] = orvantis
sys.modules["emberlane.ta"] = orvantis.ta

# The application bounds this process's memory. A script that runs into the
# bound gets this answer; the application then starts a fresh process.
_OUT_OF_MEMORY = "The script used too much memory."
_OUT_OF_MEMORY_LINE = json.dumps({"ok": False, "error": _OUT_OF_MEMORY, "log": ""}) + "\n"
_OUT_OF_MEMORY_EXIT = 86  # when not even that answer could be written
# Given back when memory runs out, so the answer itself finds room.
_reserve = bytearray(1 << 20)


# The application runs this process alone: starting another one fails.
_NO_PROCESSES = "A script can't start other processes."


def _release_reserve():
    global _reserve
    _reserve = None


def _out_of_memory(e):
    # A map past the bound fails with ENOMEM rather than MemoryError.
    return isinstance(e, MemoryError) or (isinstance(e, OSError) and e.errno == errno.ENOMEM)


def _no_processes(*args, **kwargs):
    raise PermissionError(errno.EPERM, _NO_PROCESSES)


# The ways Python has to start a process say why they can't at once; any
# other way is refused by the system all the same.
for _name in ("fork", "forkpty", "posix_spawn", "posix_spawnp", "system"):
    if hasattr(os, _name):
        setattr(os, _name, _no_processes)
try:
    import _posixsubprocess

    _posixsubprocess.fork_exec = _no_processes
except ImportError:
    pass


def _script_error(e):
    text = traceback.format_exc(limit=6)
    # A fork refused by the system names no file, unlike a refused open.
    refused = isinstance(e, PermissionError) and e.errno == errno.EPERM and e.filename is None
    if refused and _NO_PROCESSES not in text:
        text += _NO_PROCESSES
    return text


# Whether a thread the script started ran out of memory during this request:
# the request then ends with the memory answer, as if the script itself had.
_thread_out_of_memory = False


def _thread_failed(args):
    global _thread_out_of_memory
    if _out_of_memory(args.exc_value):
        _thread_out_of_memory = True
        return
    try:
        traceback.print_exception(args.exc_type, args.exc_value, args.exc_traceback, limit=6, file=sys.stdout)
    except Exception:
        pass


threading.excepthook = _thread_failed


def load(path, inputs, n=0):
    _state.reset(inputs)
    _state.n = n
    with open(path, encoding="utf-8") as f:
        source = f.read()
    code = compile(source, path, "exec")
    namespace = {"__name__": "__emberlane_script__", "__file__": path}
    exec(code, namespace)
    return namespace


def _finite(value):
    # NaN and infinities are not JSON: they travel as null.
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, dict):
        return {k: _finite(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_finite(v) for v in value]
    return value


def _reply_stream():
    try:
        return os.fdopen(3, "w", encoding="utf-8", newline="\n")
    except OSError:
        return sys.stdout


def main():
    out = _reply_stream()
    global _thread_out_of_memory
    while True:
        line = sys.stdin.readline()
        if not line:
            break
        _thread_out_of_memory = False
        try:
            request = json.loads(line)
        except ValueError:
            continue
        buffer = io.StringIO()
        real_stdout = sys.stdout
        sys.stdout = buffer
        try:
            cmd = request.get("cmd") if isinstance(request, dict) else None
            if cmd == "describe":
                load(sys.argv[1], {}, 0)
                reply = {"ok": True, "meta": _state.meta()}
            elif cmd == "run":
                bars = orvantis.Bars(request["bars"])
                namespace = load(sys.argv[1], request.get("inputs") or {}, len(bars))
                compute = namespace.get("compute")
                if compute is None:
                    raise RuntimeError("The script needs a compute(bars) function.")
                compute(bars)
                reply = {"ok": True, "meta": _state.meta(), "out": _state.output(len(bars))}
            else:
                reply = {"ok": False, "error": "unknown request"}
            if _thread_out_of_memory:
                raise MemoryError()
        except Exception as e:
            if _out_of_memory(e):
                _release_reserve()
                namespace = compute = bars = request = e = None
                reply = {"ok": False, "error": _OUT_OF_MEMORY}
            else:
                reply = {"ok": False, "error": _script_error(e)}
        finally:
            sys.stdout = real_stdout
        try:
            reply["log"] = buffer.getvalue()[-4000:]
            if threading.active_count() > 1:
                # Threads the script left running end with this process.
                reply["threads"] = True
            text = json.dumps(_finite(reply), default=str) + "\n"
        except MemoryError:
            _release_reserve()
            text = _OUT_OF_MEMORY_LINE
        buffer = None
        out.write(text)
        out.flush()


if __name__ == "__main__":
    try:
        main()
    except MemoryError:
        _release_reserve()
        try:
            os.write(3, _OUT_OF_MEMORY_LINE.encode())
        except OSError:
            pass
        os._exit(_OUT_OF_MEMORY_EXIT)
