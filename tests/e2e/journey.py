"""A signed-in program with an Xtream-style source, for tests that walk the pages as a user does.

The program's backend origin is fixed when it is built (http://127.0.0.1:8090 in local builds), so
the backend these tests start takes that port; a lock file keeps two runs on one machine from
starting it at the same time. The source server lives on a namespace host, as the program refuses
loopback for providers and private networks for downloads.
"""

import fcntl
import http.server
import json
import re
import shutil
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

import harness
from namespace_host import NamespaceHost

BACKEND = harness.ROOT / "build" / "backend" / "orvane-backend"


def built_backend_address():
    """The loopback host and port of the backend origin built into the program's front end."""
    cache = harness.PROGRAM.parents[1] / "CMakeCache.txt"
    found = re.search(r"^ORVANE_BACKEND_URL:STRING=https?://([^:/]+):(\d+)", cache.read_text(), re.MULTILINE)
    return (found.group(1), int(found.group(2))) if found else ("127.0.0.1", 8090)


BACKEND_ADDRESS = built_backend_address()
PASSWORD = "correct horse battery"
USER, SECRET = "viewer", "s3cret"


def make_film(folder, seconds=60):
    """An H.264/AAC MP4 as providers serve them: the index at the end of the file."""
    path = Path(folder) / "film.mp4"
    subprocess.run(
        ["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc=size=320x180:rate=25",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", str(seconds), "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", str(path)], check=True)
    return path


def _post(url, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = token
    request = urllib.request.Request(url, data=json.dumps(body).encode(), headers=headers, method="POST")
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.loads(response.read() or b"{}")


class Backend:
    """The product backend on the port the program was built for, with one verified account."""

    def __init__(self, oauth2_providers=None):
        """`oauth2_providers`: the backend's OAuth2 provider settings, written to its data folder."""
        self.lock = open(Path(tempfile.gettempdir()) / f"orvane-e2e-backend-{BACKEND_ADDRESS[1]}.lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.data = Path(tempfile.mkdtemp(prefix="orvane-e2e-backend-"))
        if oauth2_providers:
            (self.data / "oauth2-providers.json").write_text(json.dumps(oauth2_providers))
        self.process = subprocess.Popen(
            [str(BACKEND), "--data", str(self.data), "--listen", "%s:%d" % BACKEND_ADDRESS],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "listening on port" not in line:
            self.close()
            raise RuntimeError(f"the backend did not start on port {BACKEND_ADDRESS[1]}: {line!r}")
        self.origin = "http://%s:%d" % BACKEND_ADDRESS

    def create_account(self, email):
        users = f"{self.origin}/api/collections/users"
        _post(f"{users}/records", {"email": email, "password": PASSWORD, "passwordConfirm": PASSWORD})
        _post(f"{users}/request-verification", {"email": email})
        code = None
        for mail in sorted((self.data / "mail-spool").glob("*.eml")):
            text = mail.read_bytes().decode()
            if text.startswith(f"To: {email}\r\n"):
                code = re.search(r"code: ([A-Za-z0-9_.-]+)", text).group(1)
        _post(f"{users}/confirm-verification", {"token": code})
        return _post(f"{users}/auth-with-password", {"identity": email, "password": PASSWORD})

    def add_xtream_source(self, auth, name, url):
        return _post(f"{self.origin}/api/collections/playlists/records",
                     {"name": name, "url": url, "type": "xstream", "username": USER, "password": SECRET,
                      "enabled": True, "user": auth["record"]["id"]}, token=auth["token"])

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        shutil.rmtree(self.data, ignore_errors=True)
        fcntl.flock(self.lock, fcntl.LOCK_UN)
        self.lock.close()


def make_live_clip(folder, seconds=120):
    """A plain red HLS stream (playlist and segments, by file name), so that the video surface is
    told from the page by its colour."""
    out = Path(folder) / "live"
    out.mkdir()
    subprocess.run(
        ["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:size=320x180:rate=25",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", str(seconds), "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "hls", "-hls_time", "4",
         "-hls_list_size", "0", "-hls_segment_filename", str(out / "21_%03d.ts"), str(out / "21.m3u8")],
        check=True)
    return {f.name: f.read_bytes() for f in out.iterdir()}


def xtream_handler(film, requests, live=None):
    """An Xtream Codes server with one film category holding `film` and, given `live` (file name to
    bytes, as `make_live_clip` makes), one live channel "Red Channel" playing it; every request
    path is noted."""
    data = film.read_bytes()
    live = live or {}
    catalogue = {
        "get_live_categories": [{"category_id": "2", "category_name": "News"}] if live else [],
        "get_live_streams": [{"stream_id": 21, "name": "Red Channel", "category_id": "2", "num": 1}] if live else [],
        "get_vod_categories": [{"category_id": "1", "category_name": "Films"}],
        # The second film's file is gone from the server.
        "get_vod_streams": [{"stream_id": 7, "name": "Test Pattern", "category_id": "1",
                             "container_extension": "mp4", "added": "1700000000"},
                            {"stream_id": 8, "name": "Vanished Film", "category_id": "1",
                             "container_extension": "mp4", "added": "1700000000"}],
    }
    films = {str(f["stream_id"]): f for f in catalogue["get_vod_streams"]}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self, status, body, content_type, extra=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass

        def do_HEAD(self):
            self.do_GET()

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            requests.append((self.command, self.path if url.path == "/player_api.php" else url.path, self.headers.get("Range")))
            query = dict(urllib.parse.parse_qsl(url.query))
            if url.path == "/player_api.php":
                if (query.get("username"), query.get("password")) != (USER, SECRET):
                    return self.answer(200, b'{"user_info":{"auth":0}}', "application/json")
                action = query.get("action")
                if action == "get_vod_info":
                    film = films.get(query.get("vod_id"), {})
                    body = {"info": {"name": film.get("name"), "duration": "00:01:00"}, "movie_data": film}
                    return self.answer(200, json.dumps(body).encode(), "application/json")
                body = catalogue.get(action, []) if action else {
                    "user_info": {"auth": 1, "status": "Active", "exp_date": "1798761600",
                                  "max_connections": "2", "active_cons": "0"},
                    "server_info": {"url": self.server.server_address[0], "port": str(self.server.server_address[1])}}
                return self.answer(200, json.dumps(body).encode(), "application/json")
            live_file = url.path.removeprefix(f"/live/{USER}/{SECRET}/")
            if live_file in live:
                kind = "application/vnd.apple.mpegurl" if live_file.endswith(".m3u8") else "video/mp2t"
                return self.answer(200, live[live_file], kind)
            if url.path == f"/movie/{USER}/{SECRET}/7.mp4":
                match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range") or "")
                if not match:
                    return self.answer(200, data, "video/mp4", [("Accept-Ranges", "bytes")])
                start = int(match.group(1))
                end = min(int(match.group(2) or len(data) - 1), len(data) - 1)
                return self.answer(206, data[start:end + 1], "video/mp4",
                                   [("Accept-Ranges", "bytes"), ("Content-Range", f"bytes {start}-{end}/{len(data)}")])
            self.answer(404, b"not found", "text/plain")

        def log_message(self, *args):
            pass

    return Handler


class SignedInProgram:
    """Backend, source host and program, signed in through the sign-in screen with a source."""

    def __init__(self, email, live=False):
        """`live`: the source also offers a live channel (see `xtream_handler`)."""
        self.media = Path(tempfile.mkdtemp(prefix="orvane-e2e-media-"))
        self.backend = self.host = self.program = None
        try:
            self.film = make_film(self.media)
            self.requests = []
            self.backend = Backend()
            self.host = NamespaceHost()
            clip = make_live_clip(self.media) if live else None
            self.source = self.host.serve(xtream_handler(self.film, self.requests, clip))
            auth = self.backend.create_account(email)
            self.backend.add_xtream_source(auth, "Test TV", self.source.origin)
            self.program = harness.Program(harness.DISPLAY)
            self.program.wait_loaded()
            self.page_origin = self.program.execute("return location.origin")
            self.sign_in(email)
        except Exception:
            self.close()
            raise

    def sign_in(self, email):
        p = self.program
        self.press(xpath("button", "Sign In"))
        p.type_into(self.wait_for_element("input[type=email]"), email)
        p.type_into(p.find("input[type=password]"), PASSWORD)
        p.click(p.find("form button[type=submit]"))
        self.wait_for_element("button[aria-label='Open menu'], nav[aria-label=Main]", timeout=30)

    def go_to(self, page):
        """Opens a page from the main menu ("movies", "series", "search", "playlists", ...)."""
        nav = f"[data-focus-key='sidebar:nav-{page}']"
        if not self.program.find_all(nav):
            self.press("button[aria-label='Open menu']")
        self.press(nav)

    def press(self, selector, timeout=20):
        """Clicks the first element matching `selector` once it is there and nothing covers it
        (the boot splash fades out after the first paint)."""
        def clicked():
            try:
                self.program.click(self.wait_for_element(selector, timeout))
                return True
            except harness.WebDriverError as error:
                if not any(word in str(error) for word in ("intercepted", "stale", "not interactable")):
                    raise
                return False
        if not harness.wait_for(clicked, timeout=timeout, interval=0.2):
            raise AssertionError(f"{selector} stayed covered")

    def wait_for_element(self, selector, timeout=20):
        found = harness.wait_for(lambda: self.program.find_all(selector)[:1], timeout=timeout)
        if not found:
            raise AssertionError(f"nothing matches {selector}")
        return found[0]

    def close(self):
        if self.program:
            self.program.close()
        if self.host:
            self.host.close()
        if self.backend:
            self.backend.close()
        shutil.rmtree(self.media, ignore_errors=True)


def xpath(tag, text, within=None):
    """An XPath selector of a `tag` whose text, trimmed, is `text`; `within` names the
    `data-testid` of an element it must be inside."""
    scope = f"//*[@data-testid={json.dumps(within)}]" if within else ""
    return f"xpath:{scope}//{tag}[normalize-space()={json.dumps(text, ensure_ascii=False)}]"
