#!/usr/bin/env python3
# How long `orvantis --demo` takes to end once asked to close after its first
# frame: from the first-frame note on standard error to the process's end.
# Each run starts in a fresh workspace and counts only when the process exited
# with status 0 and the exit save left the window file behind.
#
#   xvfb-run -a -s "-screen 0 1600x900x24" bench/exit_after_first_frame.py build/orvantis [runs]
import os
import subprocess
import sys
import tempfile
import time


def one_run(exe):
    with tempfile.TemporaryDirectory(prefix="orv-exit-") as folder:
        env = dict(os.environ, ORVANTIS_EXIT_AFTER_FRAMES="1", ORVANTIS_DATA_DIR=os.path.join(folder, "data"))
        env.pop("ORVANTIS_SCREENSHOT", None)
        p = subprocess.Popen([exe, "--demo"], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        first = None
        for line in p.stderr:
            if first is None and b"first frame" in line:
                first = time.monotonic()
        status = p.wait()
        ended = time.monotonic()
        saved = any("orvantis-window" in name for _, _, names in os.walk(folder) for name in names)
        if status != 0 or first is None or not saved:
            sys.exit(f"a run did not end cleanly (status {status}, first frame seen: {first is not None}, "
                     f"window file saved: {saved})")
        return (ended - first) * 1000.0


def main():
    exe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    times = [one_run(exe) for _ in range(runs)]
    print("exit after the first frame, ms:", " ".join(f"{t:.0f}" for t in times))
    print(f"over 100 ms: {sum(t > 100 for t in times)} of {runs}; median {sorted(times)[runs // 2]:.0f} ms")


if __name__ == "__main__":
    main()
