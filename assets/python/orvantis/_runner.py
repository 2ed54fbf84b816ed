"""Runs one Orvantis Python script for the application.

It answers JSON requests, one per line, and is not for direct use. Replies go
to file descriptor 3 when the application opened it, so that nothing the
script writes to its standard output can reach the reply stream.
"""

import io
import json
import math
import os
import sys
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


def _release_reserve():
    global _reserve
    _reserve = None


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
    while True:
        line = sys.stdin.readline()
        if not line:
            break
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
        except MemoryError:
            _release_reserve()
            namespace = compute = bars = request = None
            reply = {"ok": False, "error": _OUT_OF_MEMORY}
        except Exception:
            reply = {"ok": False, "error": traceback.format_exc(limit=6)}
        finally:
            sys.stdout = real_stdout
        try:
            reply["log"] = buffer.getvalue()[-4000:]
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
