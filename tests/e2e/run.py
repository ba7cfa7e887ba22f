"""Whole-program tests: python3 tests/e2e/run.py OUTFILE writes "PASSED FAILED" to OUTFILE.

Starts its own D-Bus session (so nothing GTK or WebKit autolaunches outlives the run) and its own
Xvfb display, then runs every test_*.py of this folder.
"""

import os
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: run.py OUTFILE")
    outfile = Path(sys.argv[1]).resolve()
    if os.environ.get("ORVANE_E2E_SESSION") != "1":
        env = dict(os.environ, ORVANE_E2E_SESSION="1", NO_AT_BRIDGE="1")
        os.execvpe("dbus-run-session",
                   ["dbus-run-session", "--", sys.executable, str(Path(__file__).resolve()), str(outfile)],
                   env)

    sys.path.insert(0, str(HERE))
    import harness

    harness.DISPLAY = harness.Display()
    try:
        suite = unittest.defaultTestLoader.discover(str(HERE), pattern="test_*.py", top_level_dir=str(HERE))
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        harness.DISPLAY.close()
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    passed = result.testsRun - failed - len(result.skipped)
    outfile.write_text(f"{passed} {failed}\n")
    sys.exit(0 if failed == 0 else 1)


if __name__ == "__main__":
    main()
