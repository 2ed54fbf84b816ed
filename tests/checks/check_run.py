"""A check's main() run inside the test's own process, as its command line
would run it: its exit status and what it printed (standard output and
error together). A Python start costs more than most made-up trees take to
check, and the checks' own tests run a check for each of their cases."""

import contextlib
import io


def run_main(main, argv):
    """(exit status, output) of `main(argv)`, its SystemExit taken as the exit."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
        try:
            code = main(argv)
        except SystemExit as e:
            if e.code is None or isinstance(e.code, int):
                code = e.code
            else:  # a message: printed, and the status 1, as the interpreter does
                print(e.code, file=out)
                code = 1
    return code or 0, out.getvalue()
