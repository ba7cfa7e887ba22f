"""The shell as the page sees it: window, page policy, commands, permissions, links, events."""

import shutil
import tempfile
import time
import unittest

import harness


class ShellTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.program = cls.start_program()

    def test_window_title_size_and_minimum_size(self):
        p = self.program
        self.assertEqual(p.execute("return document.title"), "Orvane TV")
        self.assertEqual(p.invoke("plugin:window|title"), {"ok": "Orvane TV"})
        self.assertEqual(p.invoke("plugin:window|inner_size"), {"ok": {"width": 1400, "height": 900}})
        p.session_request("POST", "/window/rect", {"width": 500, "height": 400})
        size = harness.wait_for(lambda: (lambda s: s if s["width"] != 1400 else None)(
            p.invoke("plugin:window|inner_size")["ok"]), timeout=3)
        self.assertEqual(size, {"width": 800, "height": 600})
        p.session_request("POST", "/window/rect", {"width": 1400, "height": 900})

    def test_page_carries_its_policy_and_refuses_remote_scripts(self):
        p = self.program
        policy = p.execute_async(
            "fetch('/index.html').then(r => done(r.headers.get('Content-Security-Policy')))")
        directives = {d.split(" ")[0]: d.split(" ")[1:] for d in policy.split("; ")}
        self.assertEqual(sorted(directives), ["connect-src", "img-src", "media-src", "script-src", "style-src"])
        self.assertEqual(directives["script-src"][0], "'self'")
        self.assertTrue(all(s.startswith("'sha256-") for s in directives["script-src"][1:]))
        server = harness.StaticServer({"/remote.js": (b"window.__remoteRan = true;", "text/javascript")})
        try:
            outcome = p.execute_async(
                "const s = document.createElement('script');"
                "s.src = arguments[0] + '/remote.js';"
                "s.onload = () => done('loaded:' + !!window.__remoteRan);"
                "s.onerror = () => done('refused:' + !!window.__remoteRan);"
                "document.head.appendChild(s);", server.origin)
        finally:
            server.close()
        self.assertEqual(outcome, "refused:false")

    def test_shell_globals_exist_before_page_scripts(self):
        p = self.program
        self.assertEqual(p.execute(
            "return [window.isOrvane, typeof window.__ORVANE__.core.invoke,"
            " typeof window.__ORVANE__.opener.openUrl, typeof window.__ORVANE__.process.exit,"
            " typeof window.__ORVANE__.updater.check, typeof window.__ORVANE_INTERNALS__.listen]"),
            [True, "function", "function", "function", "function", "function"])

    def test_greet_answers(self):
        answer = self.program.invoke("greet", {"name": "Ada"})
        self.assertIn("Ada", answer["ok"])

    def test_command_errors(self):
        p = self.program
        cases = [
            ("nope", {}, "Command nope not found"),
            ("Greet", {"name": "x"}, "Command Greet not found"),
            ("greet", {}, "invalid args `name` for command `greet`: command greet missing required key name"),
            ("plugin:window|set_size", {"value": {"width": 10, "height": 10}},
             "Command plugin:window|set_size not allowed by ACL"),
            ("plugin:nothing|here", {}, "Command plugin:nothing|here not allowed by ACL"),
            ("plugin:auth-session|start", {"authUrl": "https://x", "callbackUrlScheme": "orvane"},
             "In-app auth sessions are only available on Apple and Android platforms"),
        ]
        for command, args, error in cases:
            with self.subTest(command=command):
                self.assertEqual(p.invoke(command, args), {"error": error})

    def test_byte_payloads_reach_the_dispatcher_as_bytes(self):
        answer = self.program.execute_async(
            "window.__ORVANE_INTERNALS__.invoke('greet', new Uint8Array([1, 2, 3]))"
            ".then(v => done({ok: v}), e => done({error: e}));")
        self.assertEqual(answer, {"error": "invalid args `name` for command `greet`: command greet expected a "
                                           "value for key name but the IPC call used a bytes payload"})

    def test_granted_commands_without_meaning_here_fail_plainly(self):
        p = self.program
        self.assertIn("error", p.invoke("plugin:updater|check"))
        self.assertIn("error", p.invoke("plugin:window|set_simple_fullscreen", {"value": True}))
        self.assertIn("error", p.invoke("plugin:tray|new"))
        self.assertEqual(p.invoke("plugin:app|name"), {"ok": "Orvane TV"})
        self.assertEqual(p.invoke("plugin:app|version"), {"ok": "0.18.1"})

    def test_link_clicks_go_to_the_opener_by_scheme(self):
        p = self.program
        p.execute(
            "window.__clicks = [];"
            "window.addEventListener('click', e => {"
            "  window.__clicks.push(e.target.id + ':' + e.defaultPrevented); e.preventDefault(); });"
            "const links = [['web', 'https://example.com/page?q=1', '_blank'], ['ftp', 'ftp://example.com/f', '_blank'],"
            "               ['plain', 'http://example.com/plain', '']];"
            "links.forEach(([id, href, target], i) => {"
            "  const a = document.createElement('a'); a.id = id; a.href = href; a.target = target;"
            "  a.textContent = id; a.style.cssText = 'position:fixed;left:10px;font-size:30px;z-index:99;"
            "color:white;top:' + (10 + 50 * i) + 'px'; document.body.appendChild(a); });")
        p.click(p.find("#web"))
        p.click(p.find("#ftp"))
        p.click(p.find("#plain"))
        # The same ordinary link clicked with Ctrl held goes outside too.
        plain = p.find("#plain")
        p.session_request("POST", "/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": "\ue009"}, {"type": "pause", "duration": 0},
                {"type": "pause", "duration": 0}, {"type": "pause", "duration": 0},
                {"type": "keyUp", "value": "\ue009"}]},
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pause", "duration": 0},
                {"type": "pointerMove", "origin": {harness.ELEMENT_KEY: plain}, "x": 0, "y": 0},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                {"type": "pause", "duration": 0}]}]})
        p.session_request("DELETE", "/actions")
        harness.wait_for(lambda: p.execute("return window.__clicks.length") == 4, timeout=5)
        self.assertEqual(p.execute("return window.__clicks"),
                         ["web:true", "ftp:false", "plain:false", "plain:true"])
        def opened_uris():
            lines = p.opened_log.read_text().splitlines() if p.opened_log.exists() else []
            uris = [line for line in lines if line.startswith("open-uri ")]
            return uris if len(uris) >= 2 else None
        opened = harness.wait_for(opened_uris, timeout=5)
        self.assertEqual(opened, ["open-uri https://example.com/page?q=1", "open-uri http://example.com/plain"])

    def test_opener_scopes(self):
        p = self.program
        downloads = p.data / "downloads"
        downloads.mkdir(parents=True, exist_ok=True)
        (downloads / "film.mp4").write_bytes(b"film")
        (p.data / "other.txt").write_text("x")
        self.assertEqual(p.invoke("plugin:opener|open_url", {"url": "ftp://example.com/"}),
                         {"error": "Not allowed to open url ftp://example.com/"})
        self.assertEqual(p.invoke("plugin:opener|open_path", {"path": str(p.data / "other.txt")}),
                         {"error": f"Not allowed to open path {p.data / 'other.txt'}"})
        self.assertIn("error", p.invoke("plugin:opener|open_path",
                                        {"path": str(downloads / ".." / "other.txt")}))
        self.assertEqual(p.invoke("plugin:opener|open_path", {"path": str(downloads / "film.mp4"),
                                                              "with": "VLC"}), {"ok": None})
        self.assertTrue(harness.wait_for(lambda: p.opened_log.exists() and
                                         f"open-with VLC {downloads / 'film.mp4'}" in p.opened_log.read_text()))

    def test_native_events_reach_listeners_in_order(self):
        p = self.program
        got = p.execute_async(
            "const seen = [];"
            "window.__ORVANE__.event.listen('test://ping', payload => {"
            "  seen.push(payload); if (seen.length === 50) done(seen); }).then(() =>"
            "  window.__ORVANE_INTERNALS__.invoke('__orvane_test_emit', {"
            "    event: 'test://ping', payloads: Array.from({length: 50}, (_, i) => ({i, text: '\"</script>'}))}));")
        self.assertEqual(got, [{"i": i, "text": "\"</script>"} for i in range(50)])

    def test_asset_protocol_serves_files_inside_downloads_only(self):
        p = self.program
        downloads = p.data / "downloads"
        (downloads / "show").mkdir(parents=True, exist_ok=True)
        png = harness.png_bytes(3, 2)
        (downloads / "show" / "poster one.png").write_bytes(png)
        (p.data / "outside.png").write_bytes(png)
        (downloads / "escape.png").symlink_to(p.data / "outside.png")
        load = ("const i = new Image();"
                "i.onload = () => done(i.naturalWidth + 'x' + i.naturalHeight);"
                "i.onerror = () => done('refused');"
                "i.src = window.__ORVANE_INTERNALS__.convertFileSrc(arguments[0]);")
        cases = [
            (downloads / "show" / "poster one.png", "3x2"),
            (p.data / "outside.png", "refused"),
            (downloads / "escape.png", "refused"),
            (downloads / ".." / "outside.png", "refused"),
        ]
        for path, outcome in cases:
            with self.subTest(path=str(path)):
                self.assertEqual(p.execute_async(load, str(path)), outcome)

class AutomationTest(unittest.TestCase):
    def test_without_the_flag_the_driver_gets_no_session(self):
        driver = harness.Driver(harness.DISPLAY)
        try:
            with self.assertRaises((TimeoutError, OSError, harness.WebDriverError)):
                driver.new_session([], timeout=5)
        finally:
            driver.close()


class StorageTest(unittest.TestCase):
    def test_page_storage_persists_across_runs_under_the_app_folders(self):
        home = tempfile.mkdtemp(prefix="orvane-e2e-storage-")
        try:
            first = harness.Program(harness.DISPLAY, home=home)
            first.wait_loaded()
            stored = first.execute_async(
                "localStorage.setItem('orvane-test', 'kept');"
                "const open = indexedDB.open('orvane-test', 1);"
                "open.onupgradeneeded = () => open.result.createObjectStore('s');"
                "open.onsuccess = () => { const tx = open.result.transaction('s', 'readwrite');"
                "  tx.objectStore('s').put(new Uint8Array([1, 2, 3]), 'k');"
                "  tx.oncomplete = () => { open.result.close(); done('stored'); }; };")
            self.assertEqual(stored, "stored")
            first.session_request("DELETE", "")
            self.assertTrue(first.wait_exited())
            first.driver.close()
            second = harness.Program(harness.DISPLAY, home=home)
            try:
                second.wait_loaded()
                kept = second.execute_async(
                    "const open = indexedDB.open('orvane-test', 1);"
                    "open.onsuccess = () => { const get = open.result.transaction('s').objectStore('s').get('k');"
                    "  get.onsuccess = () => done([localStorage.getItem('orvane-test'), Array.from(get.result)]); };")
                self.assertEqual(kept, ["kept", [1, 2, 3]])
                self.assertTrue((second.data / "webview").is_dir())
            finally:
                second.close()
        finally:
            shutil.rmtree(home, ignore_errors=True)


class StartupTest(unittest.TestCase):
    def test_start_up_to_first_paint(self):
        program = harness.Program(harness.DISPLAY)
        try:
            program.wait_loaded()
            loaded = time.monotonic() - program.started
            # The paint entry is recorded after the frame is shown, which may come after the load.
            painted = harness.wait_for(lambda: program.execute(
                "const paint = performance.getEntriesByName('first-contentful-paint')[0];"
                "return paint ? performance.timeOrigin + paint.startTime : null"))
            self.assertIsNotNone(painted, "the page reported no first contentful paint")
            print(f"\nstart-up: program start to first contentful paint"
                  f" {painted / 1000 - program.started_epoch:.3f} s,"
                  f" to a driven session with the page complete {loaded:.3f} s")
        finally:
            program.close()


if __name__ == "__main__":
    unittest.main()
