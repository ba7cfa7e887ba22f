"""The main view stays on the app's origin: navigations away are refused or handed to the
desktop's opener, drops never navigate, and native events reach only the app's own pages."""

import os
import subprocess
import unittest

import harness

XDND_DROP = harness.ROOT / "build" / "tests" / "e2e" / "helpers" / "xdnd_drop"

APP = "orvane://localhost/"


class AppOriginTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.foreign = cls.keep(harness.StaticServer({
            "/page.html": (b"<!doctype html><script>"
                           b"window.__ORVANE__.event.listen('test://ping', p =>"
                           b"  fetch('/heard?' + p.i));</script>", "text/html"),
        }))
        cls.program = cls.start_program()

    def location(self):
        return self.program.execute("return location.href")

    def refusals(self):
        log = self.program.home / "driver.log"
        return log.read_text(errors="replace").count("refused a navigation out of the app")

    def test_a_script_leaving_the_app_is_refused(self):
        p = self.program
        for target in [self.foreign.origin + "/page.html", "about:blank"]:
            before = self.refusals()
            p.execute("location.href = arguments[0]", target)
            self.assertTrue(harness.wait_for(lambda: self.refusals() > before), target)
            self.assertTrue(self.location().startswith(APP), target)
        self.assertEqual(self.foreign.requested, [])

    def test_a_followed_web_link_goes_to_the_opener(self):
        p = self.program
        target = self.foreign.origin + "/page.html?from=link"
        p.execute(
            "const a = document.createElement('a'); a.id = 'away'; a.href = arguments[0];"
            "a.textContent = 'away'; a.style.cssText = 'position:fixed;left:10px;top:10px;"
            "font-size:30px;z-index:99;color:white'; document.body.appendChild(a);", target)
        p.click(p.find("#away"))
        opened = harness.wait_for(lambda: p.opened_log.exists() and
                                  f"open-uri {target}" in p.opened_log.read_text())
        self.assertTrue(opened)
        self.assertTrue(self.location().startswith(APP))
        self.assertEqual(self.foreign.requested, [])

    def test_events_reach_the_app_page_and_no_foreign_frame(self):
        p = self.program
        p.execute(
            "const f = document.createElement('iframe'); f.src = arguments[0];"
            "document.body.appendChild(f);", self.foreign.origin + "/page.html")
        got = p.execute_async(
            "window.__ORVANE__.event.listen('test://ping', p => done(p)).then(() =>"
            "  window.__ORVANE_INTERNALS__.invoke('__orvane_test_emit', {"
            "    event: 'test://ping', payloads: [{i: 1}]}));")
        self.assertEqual(got, {"i": 1})
        self.assertNotIn("/heard?1", self.foreign.requested)

    def test_a_dropped_file_or_link_does_not_navigate(self):
        p = self.program
        title = p.invoke("plugin:window|title")["ok"]
        dropped = p.home / "dropped.html"
        dropped.write_text("<!doctype html><p>dropped</p>")
        for uri in [dropped.as_uri(), self.foreign.origin + "/page.html?from=drop"]:
            answer = subprocess.run([str(XDND_DROP), title, uri], capture_output=True, text=True,
                                    env=dict(os.environ, DISPLAY=harness.DISPLAY.name), timeout=30)
            self.assertEqual((answer.returncode, answer.stdout.strip()), (0, "refused"),
                             uri + answer.stderr)
            self.assertTrue(self.location().startswith(APP), uri)
        self.assertEqual(self.foreign.requested, [])
        opened = p.opened_log.read_text() if p.opened_log.exists() else ""
        self.assertNotIn("from=drop", opened)


if __name__ == "__main__":
    unittest.main()
