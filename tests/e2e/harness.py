"""Runs the orvane program under Xvfb and drives its main web view through WebKitWebDriver."""

import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import struct
import unittest
import zlib
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
from with_display import start_xvfb  # the display start CTest's tests use too

PROGRAM = Path(os.environ.get("ORVANE_PROGRAM", ROOT / "build" / "src" / "orvane"))
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
DISPLAY = None  # the run's one Xvfb server, which run.py starts


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


class Display:
    """One Xvfb server for the whole run."""

    def __init__(self):
        self.process, self.name = start_xvfb("1920x1080x24")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class WindowManager:
    """A window manager on the display, for what only one does: full screen, for one."""

    def __init__(self, display):
        self.home = Path(tempfile.mkdtemp(prefix="orvane-e2e-wm-"))
        env = dict(os.environ, DISPLAY=display.name, HOME=str(self.home),
                   XDG_CONFIG_HOME=str(self.home / "config"), XDG_CACHE_HOME=str(self.home / "cache"))
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        managing = lambda: "window id" in subprocess.run(
            ["xprop", "-display", display.name, "-root", "_NET_SUPPORTING_WM_CHECK"],
            capture_output=True, text=True).stdout
        if not wait_for(managing, timeout=10):
            self.close()
            raise RuntimeError("the window manager did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)


class ProgramTestCase(unittest.TestCase):
    """A test class whose servers and program start once for all its tests. `start_class` starts
    them, handing each to `keep` as it comes up; they close in the reverse order after the last
    test, or as soon as one of them fails to start, so that nothing outlives the class and a
    folder is removed only after what writes in it has ended."""

    @classmethod
    def start_class(cls):
        raise NotImplementedError

    @classmethod
    def keep(cls, resource, close=None):
        """Closes `resource` (by `close`, else its own `close`) when the class ends; returns it."""
        cls._closers.append(close or resource.close)
        return resource

    @classmethod
    def temporary_folder(cls, prefix):
        """A new folder, removed when the class ends (after what was started later has closed)."""
        folder = Path(tempfile.mkdtemp(prefix=prefix))
        return cls.keep(folder, lambda: shutil.rmtree(folder, ignore_errors=True))

    @classmethod
    def start_program(cls, **options):
        """The program on the shared display, kept for the class, once its page has loaded."""
        program = cls.keep(Program(DISPLAY, **options))
        program.wait_loaded()
        return program

    @classmethod
    def setUpClass(cls):
        cls._closers = []
        try:
            cls.start_class()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        while cls._closers:
            cls._closers.pop()()


def png_bytes(width, height):
    """A small opaque PNG image."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x20\x40\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class WebDriverError(Exception):
    pass


class Driver:
    """A WebKitWebDriver with its own home and XDG folders for the program it starts."""

    def __init__(self, display, home=None, program=PROGRAM, extra_env=None, hosts=None):
        # A given home is the caller's to remove; a fresh one goes with the driver.
        self.own_home = home is None
        self.program = Path(program)
        self.home = Path(home) if home else Path(tempfile.mkdtemp(prefix="orvane-e2e-"))
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "NO_AT_BRIDGE": "1",
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
        })
        env.update(extra_env or {})
        self.data = self.home / "data" / "com.orvane.app"
        self.port = free_port()
        self.log = open(self.home / "driver.log", "wb")
        command = ["WebKitWebDriver", f"--port={self.port}"]
        if hosts:
            # The driver and the program see this file as /etc/hosts, in a mount namespace of
            # their own: names resolve to test hosts without touching the machine's file.
            command = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"',
                       str(hosts), *command]
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(self._ready, timeout=10)

    def _ready(self):
        try:
            self.request("GET", "/status")
            return True
        except (OSError, WebDriverError):
            return False

    def request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(error.read().decode(errors="replace")) from None

    def new_session(self, args, timeout=30):
        answer = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(self.program), "args": list(args)}}}}, timeout=timeout)
        return answer["sessionId"]

    def close(self):
        # The program is the driver's child; one that never became a session is ended here.
        children = Path(f"/proc/{self.process.pid}/task/{self.process.pid}/children")
        pids = children.read_text().split() if children.exists() else []
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        for pid in pids:
            try:
                os.kill(int(pid), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        self.log.close()
        if self.own_home and not os.environ.get("ORVANE_E2E_KEEP"):
            shutil.rmtree(self.home, ignore_errors=True)


class Program:
    """One run of the program, driven: automation on, the opener pointed at a recording handler."""

    def __init__(self, display, extra_args=(), home=None, program=PROGRAM, extra_env=None,
                 hosts=None):
        self.driver = Driver(display, home, program, extra_env, hosts)
        self.home = self.driver.home
        self.data = self.driver.data
        self.opened_log = self.home / "opened.log"
        opener = self.home / "fake-opener"
        opener.write_text("#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + str(self.opened_log) + "\n")
        opener.chmod(0o755)
        self.started = time.monotonic()
        self.started_epoch = time.time()
        self.session = self.driver.new_session(["--automation", f"--test-opener={opener}", *extra_args])

    def request(self, method, path, body=None, timeout=30):
        return self.driver.request(method, path, body, timeout)

    def session_request(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)

    def execute(self, script, *args):
        return self.session_request("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """Runs `script` with `done` bound to the callback; answers what it was called with."""
        wrapped = "const done = arguments[arguments.length - 1];\n" + script
        return self.session_request("POST", "/execute/async", {"script": wrapped, "args": list(args)})

    def invoke(self, command, args=None):
        """Answers {"ok": value} or {"error": value} of one IPC call from the page."""
        return self.execute_async(
            "window.__ORVANE_INTERNALS__.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: v}), e => done({error: e}));", command, args or {})

    def find(self, css):
        element = self.session_request("POST", "/element", {"using": "css selector", "value": css})
        return element[ELEMENT_KEY]

    def find_all(self, selector):
        """Elements matching a CSS selector, or an XPath one written "xpath:EXPRESSION"."""
        using, value = ("xpath", selector[6:]) if selector.startswith("xpath:") else ("css selector", selector)
        found = self.session_request("POST", "/elements", {"using": using, "value": value})
        return [element[ELEMENT_KEY] for element in found]

    def click(self, element):
        """Clicks the element once it stands still. WebDriver reads where the element is and then
        sends the click there: while a transition slides the layout (a sidebar closing as a page
        opens) the click lands where the element was, on a loaded machine often beside it."""
        previous = []

        def standing_still():
            # No transition or other finite animation runs, and the box is where it was last time.
            box, moving = self.execute(
                "const box = arguments[0].getBoundingClientRect();"
                " return [[box.left, box.top, box.width, box.height], document.getAnimations().some(a =>"
                " a.playState === 'running' && a.effect && a.effect.getComputedTiming().endTime !== Infinity)]",
                {ELEMENT_KEY: element})
            still = not moving and previous == [box]
            previous[:] = [box]
            return still

        if not wait_for(standing_still, timeout=20):
            raise AssertionError("the element to click never stood still")
        self.session_request("POST", f"/element/{element}/click", {})

    def press_key(self, key):
        """Presses and releases one key (a character or a WebDriver key code) where focus is."""
        self.session_request("POST", "/actions", {"actions": [{"type": "key", "id": "keys", "actions": [
            {"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})

    def type_into(self, element, text):
        """Types `text` key by key into the element, as a keyboard does (WebDriver key codes too)."""
        self.session_request("POST", f"/element/{element}/value", {"text": text})

    def wait_loaded(self):
        return wait_for(lambda: self.execute("return document.readyState") == "complete")

    def close(self):
        try:
            self.request("DELETE", f"/session/{self.session}", timeout=10)
        except (OSError, WebDriverError):
            pass
        self.driver.close()

    def wait_exited(self, timeout=10):
        """Waits until the driver's program has ended (the session's end closes its window)."""
        children = Path(f"/proc/{self.driver.process.pid}/task/{self.driver.process.pid}/children")
        return wait_for(lambda: not children.exists() or not children.read_text().split(), timeout)


class LoopbackServer:
    """An HTTP server on 127.0.0.1 answering with `handler_class` on a thread of its own; `origin`
    is its address."""

    def __init__(self, handler_class):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class StaticServer(LoopbackServer):
    """A small HTTP server on 127.0.0.1 serving fixed bodies by path; `requested` lists the paths
    asked for, in order."""

    def __init__(self, routes):
        requested = self.requested = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requested.append(self.path)
                body, content_type = routes.get(self.path, (b"not found", "text/plain"))
                self.send_response(200 if self.path in routes else 404)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(Handler)
