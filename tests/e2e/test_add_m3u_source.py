"""A new user adds the M3U playlist and gzipped guide their provider gave them, as a user would:
signed in against the real backend, through the Playlists page, from a server that sends no CORS
headers; the channels and their guide (gzipped, ISO-8859-1) show on the TV page at once, and a
later refresh answered by an HTML page or a playlist past the download limit keeps them and says
why, and so does a guide refresh answered by a web page."""

import gzip
import http.server
import os
import re
import threading
import unittest
from datetime import datetime, timedelta, timezone

import harness
from journey import Backend, PASSWORD
from namespace_host import NamespaceHost

SAMPLES = harness.ROOT.parent / "shared" / "testdata" / "real-world" / "m3u"
EMAIL = "viewer@example.com"
COPIES = 18


def split_extinf(line):
    """The attributes part and the name of an #EXTINF line: the name follows the first comma that
    is not inside a quoted attribute value."""
    quoted = False
    for at, char in enumerate(line):
        if char == '"':
            quoted = not quoted
        elif char == "," and not quoted:
            return line[:at], line[at + 1:]
    return line, ""


def sample_entries():
    """The (#EXTINF line, option lines) of every entry of the real-world samples."""
    entries = []
    for sample in sorted(SAMPLES.glob("*.m3u")):
        lines = sample.read_text().splitlines()
        for at, line in enumerate(lines):
            if not line.startswith("#EXTINF"):
                continue
            options = []
            for following in lines[at + 1:]:
                if following.startswith("#EXTVLCOPT"):
                    options.append(following)
                elif following and not following.startswith("#"):
                    break
            entries.append((line, options))
    return entries


def playlist(origin):
    """A few hundred entries shaped like the samples, in groups; every stream address points at
    the test host (no request may leave the machine), some with player options after a pipe."""
    out = ["#EXTM3U"]
    names = []
    for copy in range(COPIES):
        for index, (extinf, options) in enumerate(sample_entries()):
            head, name = split_extinf(extinf)
            name = name if copy == 0 else f"{name} {copy}"
            names.append(name)
            out.append(f'{head} group-title="Group {copy:02d}",{name}')
            out.extend(options)
            pipe = "|User-Agent=Mozilla/5.0" if index % 3 == 0 else ""
            out.append(f"{origin}/live/{copy}/{index}.m3u8{pipe}")
    return "\n".join(out) + "\n", names


def guide(channel_ids):
    now = datetime.now(timezone.utc).replace(minute=0, second=0, microsecond=0)
    stamp = lambda t: t.strftime("%Y%m%d%H%M%S +0000")
    parts = ['<?xml version="1.0" encoding="ISO-8859-1"?>', "<tv>"]
    for channel in channel_ids:
        parts.append(f'<channel id="{channel}"><display-name>{channel}</display-name></channel>')
    for channel in channel_ids:
        for hour in range(-2, 6):
            start = now + timedelta(hours=hour)
            parts.append(f'<programme start="{stamp(start)}" stop="{stamp(start + timedelta(hours=1))}" '
                         f'channel="{channel}"><title>Show on {channel} at {hour} \u00a3</title></programme>')
    parts.append("</tv>")
    return gzip.compress("\n".join(parts).encode("latin-1"))


# Past the program's download limit (100 MiB) by one filler piece; made while it is sent, never stored.
FILLER = b"#EXTINF:-1,Filler\nhttp://127.0.0.1/filler.ts\n" * 24_000
OVERSIZED_PIECES = 104_857_600 // len(FILLER) + 2


class ProviderServer:
    """The provider's plain file server: no CORS header; when `failing` is "html", an HTML sign-in
    page for the playlist, as a provider's panel or a captive portal answers; when "oversized", a
    playlist past the download limit, streamed without a length as a generating panel sends it;
    when `guide_failing`, a maintenance page for the guide."""

    def __init__(self, host):
        state = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                state.requests.append(self.path)
                if self.path == "/get.php?type=m3u_plus" and state.failing == "html":
                    self.answer(b"<!doctype html><html><body><form>Sign in</form></body></html>", "text/html")
                elif self.path == "/get.php?type=m3u_plus" and state.failing == "oversized":
                    self.stream_oversized()
                elif self.path == "/get.php?type=m3u_plus":
                    self.answer(state.playlist.encode(), "audio/x-mpegurl")
                elif self.path == "/guide.xml.gz" and state.guide_failing:
                    self.answer(b"<!doctype html><html><body>Maintenance</body></html>", "text/html")
                elif self.path == "/guide.xml.gz":
                    self.answer(state.guide, "application/gzip")
                else:
                    self.send_error(404)

            def answer(self, body, content_type):
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def stream_oversized(self):
                self.send_response(200)
                self.send_header("Content-Type", "audio/x-mpegurl")
                self.end_headers()
                try:
                    self.wfile.write(b"#EXTM3U\n")
                    for _ in range(OVERSIZED_PIECES):
                        self.wfile.write(FILLER)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the program stopped reading at its limit
                state.oversized_ended.set()

            def log_message(self, *args):
                pass

        self.requests = []
        self.failing = None
        self.guide_failing = False
        self.oversized_ended = threading.Event()
        self.server = host.serve(Handler)
        self.origin = self.server.origin
        self.playlist, self.names = playlist(self.origin)
        channel_ids = sorted(set(re.findall(r'tvg-id="([^"]+)"', self.playlist)))
        self.first_guide_id = re.search(r'tvg-id="([^"]+)"', self.playlist).group(1)
        self.guide = guide(channel_ids)


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a network namespace")
class AddM3uSourceTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.host = cls.keep(NamespaceHost())
        cls.provider = ProviderServer(cls.host)
        cls.backend = cls.keep(Backend())
        cls.backend.create_account(EMAIL)
        cls.program = cls.start_program()

    # What a user does, through WebDriver: find by visible text or label, click, type.

    def find(self, text, tag="button", prefix=False):
        """The last visible element of that text (or only starting with it) or label: a form's own
        button comes after the page header's button of the same name."""
        found = harness.wait_for(lambda: self.program.execute(
            "const [tag, text, prefix] = arguments;"
            " return [...document.querySelectorAll(tag)].findLast(e => e.offsetParent !== null &&"
            " (e.textContent.trim() === text || (prefix && e.textContent.trim().startsWith(text))"
            " || e.getAttribute('aria-label') === text)) || null",
            tag, text, prefix), timeout=20)
        self.assertTrue(found, f"no {tag} {text!r} on the page")
        return found[harness.ELEMENT_KEY]

    def click(self, text, tag="button"):
        self.click_when_free(lambda: self.find(text, tag), text)

    def click_when_free(self, find, what):
        def attempt():
            try:
                self.program.click(find())
                return True
            except harness.WebDriverError as error:
                # The page may still be laying out or fading a layer out over the target.
                if any(reason in str(error) for reason in ("intercepted", "not interactable", "stale")):
                    return False
                raise
        self.assertTrue(harness.wait_for(attempt, timeout=20), f"{what!r} stayed covered")

    def open_actions(self, text, item):
        """A right click, as a mouse user opens an item's actions, until the menu shows `item`
        (a right click that lands while a layer still fades out opens nothing)."""
        def right_click():
            target = {harness.ELEMENT_KEY: self.find(text, prefix=True)}
            self.program.session_request("POST", "/actions", {"actions": [{
                "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                "actions": [{"type": "pointerMove", "origin": target, "x": 0, "y": 0},
                            {"type": "pointerDown", "button": 2}, {"type": "pointerUp", "button": 2}]}]})
            return harness.wait_for(lambda: item in self.page_text(), timeout=3, interval=0.1)
        self.assertTrue(harness.wait_for(right_click, timeout=30, interval=0), f"the actions of {text!r} never opened")

    def field(self, label):
        found = harness.wait_for(lambda: self.program.execute(
            "const label = [...document.querySelectorAll('label')].find(l => l.textContent.trim() === arguments[0]);"
            " return (label && (label.control || document.getElementById(label.htmlFor))) || null", label), timeout=20)
        self.assertTrue(found, f"no field {label!r}")
        return found[harness.ELEMENT_KEY]

    def type_into(self, label, text):
        # A user clicks into a field before typing; the source form's fields open for typing so.
        self.click_when_free(lambda: self.field(label), label)
        self.program.type_into(self.field(label), text)

    def page_text(self):
        return self.program.execute("return document.body.innerText")

    def wait_for_text(self, text, timeout=60):
        if not harness.wait_for(lambda: text in self.page_text(), timeout=timeout, interval=0.2):
            self.fail(f"{text!r} never showed; the page reads:\n{self.page_text()[:3000]}")

    def wait_for_pattern(self, pattern, timeout=60):
        if not harness.wait_for(lambda: re.search(pattern, self.page_text()), timeout=timeout, interval=0.2):
            self.fail(f"{pattern!r} never showed; the page reads:\n{self.page_text()[:3000]}")

    def sign_in_and_add_the_source(self):
        """What the new user does: signs in, finds no playlist, and adds the provider's playlist
        and guide on the Playlists page."""
        self.click("Sign In")
        self.type_into("Email", EMAIL)
        self.type_into("Password", PASSWORD)
        self.click("Sign In")
        self.wait_for_text("No playlists configured")

        self.click("Open menu")
        self.click("Playlists")
        self.click("Add Playlist")
        self.type_into("Name", "My provider")
        self.type_into("M3U URL (.m3u8)", f"{self.provider.origin}/get.php?type=m3u_plus")
        self.type_into("EPG URL (XMLTV) - optional", f"{self.provider.origin}/guide.xml.gz")
        self.click("Add Playlist")

    def test_add_an_m3u_source_see_its_channels_and_keep_them_through_a_failed_refresh(self):
        self.sign_in_and_add_the_source()

        # Saved, the program goes back to the TV page on the new source's first group.
        first = self.provider.names[0]
        self.wait_for_text(first)
        self.assertIn("/get.php?type=m3u_plus", self.provider.requests)
        self.assertNotIn("Cannot reach M3U playlist URL", self.page_text())
        # The guide stored by the save shows in the channels' rows, its pound signs intact.
        self.wait_for_pattern(r"Show on \S+ at 0 \u00a3")
        self.assertIn("/guide.xml.gz", self.provider.requests)
        self.click("Open menu")
        self.wait_for_text("Group 17")

        for failing, message in (("html", "Invalid M3U playlist: no channels found."),
                                 ("oversized", "M3U playlist is too large to download (the limit is 100 MiB).")):
            self.provider.failing = failing
            served = self.provider.requests.count("/get.php?type=m3u_plus")
            self.open_actions("My provider", "Refresh categories")
            self.click("Refresh categories")
            self.wait_for_text(message)
            self.assertGreater(self.provider.requests.count("/get.php?type=m3u_plus"), served)
            text = self.page_text()
            self.assertIn(first, text)
            self.assertIn("Group 17", text)
            self.assertIn(f"Show on {self.provider.first_guide_id} at 0", text)
        self.assertTrue(self.provider.oversized_ended.wait(30), "the oversized playlist was never cut off")

        # A guide refresh answered by a web page says why on the TV page and keeps the cached guide.
        self.provider.guide_failing = True
        self.open_actions("My provider", "Refresh guide")
        self.click("Refresh guide")
        self.wait_for_text("EPG guide URL returned a web page, not an XMLTV guide. Check the XMLTV link and try again.")
        self.assertIn(f"Show on {self.provider.first_guide_id} at 0", self.page_text())

if __name__ == "__main__":
    unittest.main()
