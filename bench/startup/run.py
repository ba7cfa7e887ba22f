"""Start-up as the user sees it: the time from launching the program to the landing page's first
pixels on the screen, read from the X server's frame buffer (not from the page's own timing).

Each round starts a fresh Xvfb and D-Bus session, then launches the program twice: once with empty
data folders (a first launch) and once more with the folders the first run left (a later launch).
Every renderer set-up runs in each round, in turn, so they see the same load; the median counts.
Where no GPU render node opens (Xvfb, say) the program paints its pages on the CPU whichever
renderer WebKit picks, so there the set-ups differ only in the older renderer's own start.

    python3 bench/startup/run.py [ROUNDS]      (the program from build/src/orvane or $ORVANE_PROGRAM)
"""

import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PROGRAM = Path(os.environ.get("ORVANE_PROGRAM", ROOT / "build" / "src" / "orvane"))
DEADLINE = 30.0
SHADER_CACHE = Path(tempfile.gettempdir()) / f"orvane-startup-shaders-{os.getpid()}"
SETUPS = {
    "as built": {},
    "DMA-BUF renderer off": {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"},
    "DMA-BUF renderer on": {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"},
    # Every other folder empty, but Mesa's shader cache kept from the run before: what of a first
    # launch's extra time goes to compiling shaders (the first round fills the cache).
    "DMA-BUF, shaders cached": {"WEBKIT_DISABLE_DMABUF_RENDERER": "0",
                                "MESA_SHADER_CACHE_DIR": str(SHADER_CACHE)},
}


class Screen:
    """Reads the root window's pixels through Xlib."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x.XDefaultRootWindow(self.display)

    def bright_pixels(self, width=1920, height=1080, step=4):
        """Counts pixels (every `step`-th of every `step`-th row) brighter than the page's dark
        backgrounds: text and the logo."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image:
            return 0

        class XImage(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]

        xi = XImage.from_address(image)
        data = ctypes.string_at(xi.data, xi.bytes_per_line * xi.height)
        count = 0
        for y in range(0, height, step):
            row = data[y * xi.bytes_per_line:(y + 1) * xi.bytes_per_line]
            pixels = row[::4 * step], row[1::4 * step], row[2::4 * step]
            count += sum(1 for b, g, r in zip(*pixels) if r > 200 and g > 200 and b > 200)
        # XDestroyImage is a macro: free the pixels and the image as it would.
        libc = ctypes.CDLL("libc.so.6")
        libc.free.argtypes = [ctypes.c_void_p]
        libc.free(ctypes.cast(xi.data, ctypes.c_void_p))
        libc.free(image)
        return count


def start_xvfb():
    for number in range(150, 250):
        if not Path(f"/tmp/.X11-unix/X{number}").exists() and not Path(f"/tmp/.X{number}-lock").exists():
            break
    process = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not Path(f"/tmp/.X11-unix/X{number}").exists():
        if time.monotonic() > deadline:
            raise RuntimeError("Xvfb did not start")
        time.sleep(0.01)
    return process, f":{number}"


def time_to_pixels(display, home, setup):
    """Launches the program and answers the seconds until its page shows text on the screen."""
    screen = Screen(display)
    env = dict(os.environ, DISPLAY=display, HOME=str(home), NO_AT_BRIDGE="1",
               XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_CONFIG_HOME=str(home / "config"))
    env.pop("WEBKIT_DISABLE_DMABUF_RENDERER", None)
    env.update(setup)
    # The last run's window leaves the screen a moment after its program ends.
    deadline = time.monotonic() + 10
    while screen.bright_pixels() > 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    baseline = screen.bright_pixels()
    started = time.monotonic()
    program = subprocess.Popen(["dbus-run-session", "--", str(PROGRAM)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        while time.monotonic() - started < DEADLINE:
            if screen.bright_pixels() > baseline + 200:
                return time.monotonic() - started
            time.sleep(0.005)
        return float("nan")
    finally:
        os.killpg(program.pid, signal.SIGTERM)
        program.wait(timeout=20)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    if not PROGRAM.exists():
        sys.exit(f"bench: {PROGRAM} is not built (run scripts/build)")
    times = {(name, kind): [] for name in SETUPS for kind in ("first", "later")}
    for _ in range(rounds):
        xvfb, display = start_xvfb()
        try:
            for name, setup in SETUPS.items():
                home = Path(tempfile.mkdtemp(prefix="orvane-startup-"))
                try:
                    times[(name, "first")].append(time_to_pixels(display, home, setup))
                    times[(name, "later")].append(time_to_pixels(display, home, setup))
                finally:
                    shutil.rmtree(home, ignore_errors=True)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)
    shutil.rmtree(SHADER_CACHE, ignore_errors=True)
    print(f"launch to the landing page's first pixels on screen, median of {rounds} rounds")
    print(f"{'renderer set-up':24} {'first launch':>14} {'later launch':>14}")
    for name in SETUPS:
        first = statistics.median(times[(name, "first")])
        later = statistics.median(times[(name, "later")])
        print(f"{name:24} {first:12.2f} s {later:12.2f} s")
    print("goal: the landing page on screen within 1 s of launch, first launch included")


if __name__ == "__main__":
    main()
