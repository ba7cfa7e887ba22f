#!/usr/bin/env python3
"""with_display.py COMMAND...: runs COMMAND on an Xvfb server of its own and exits as it does.

Xvfb takes a free display number itself and announces it once it accepts clients, so test runs
sharing a machine never race for a number as picking one by its lock file does."""

import os
import subprocess
import sys


def start_xvfb(screen):
    """Starts Xvfb with one screen of `screen` ("WxHxD"); answers the server and its display name
    once it accepts clients."""
    ready, ready_writer = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(ready_writer), "-screen", "0", screen, "-nolisten", "tcp"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(ready_writer,))
    os.close(ready_writer)
    with os.fdopen(ready) as announced:
        number = announced.readline().strip()  # empty when the server ended without a display
    if not number:
        server.wait(timeout=10)
        raise RuntimeError("Xvfb did not start")
    return server, f":{number}"


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: with_display.py COMMAND...")
    try:
        server, name = start_xvfb("1280x1024x24")
    except RuntimeError as error:
        sys.exit(str(error))
    try:
        code = subprocess.run(sys.argv[1:], env=dict(os.environ, DISPLAY=name)).returncode
    finally:
        server.terminate()
        server.wait()
    sys.exit(code)


if __name__ == "__main__":
    main()
