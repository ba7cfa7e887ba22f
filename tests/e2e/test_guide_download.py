"""The program reads a programme guide itself: the shell downloads it from a host that sends no
CORS headers, inflates and decodes it and hands the page only the programmes the guide keeps. What
it reads must be what the page's own reader (the built guide worker, used outside the shell) reads
from the same bytes."""

import base64
import gzip
import http.server
import os
import time
import unittest

import harness
from namespace_host import NamespaceHost


def xmltv_time(seconds, form="%Y%m%d%H%M%S"):
    return time.strftime(form, time.gmtime(seconds))


NOW = int(time.time())
# A programme of every hour from an hour ago, zones written as a name: the one ending now is gone,
# the 25 of the next day stay.
HOURLY = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<tv>\n'
          + "".join(f'<programme start="{xmltv_time(NOW - 3600 + h * 3600)} UTC" channel="amp&amp;ch">'
                    f"<title>\u00a3 {h}</title><desc>{'x' * 2000}</desc></programme>\n"
                    for h in range(200))
          + "</tv>\n").encode("latin-1")


def forms_guide(declaration):
    """Programmes written in the forms real guides use, all within the next day unless noted."""
    soon, later = NOW + 600, NOW + 7200
    rows = [
        f'<programme start="{xmltv_time(soon)} +0000" stop="{xmltv_time(later)} +0000" channel="a">'
        "<title lang='en'><![CDATA[Caf\u00e9 <Live> & more]]></title><title>Second</title>"
        "<desc>Tom &amp;amp; Jerry &#x41;&#65; &#1114112;</desc><icon src=\"http://i.example/a.png?x=1&amp;y=2\"/></programme>",
        f"<PROGRAMME start='{xmltv_time(soon + 3600)} +0100' channel='b&#38;c'><TITLE>\u00a3 upper case</TITLE>"
        "<description>Only a description element</description></PROGRAMME>",
        f'<programme start="{xmltv_time(soon, "%Y%m%d%H%M")} BST" stop="{xmltv_time(later + 7200)} CEST" channel="c">'
        "<title></title><icon src=''/></programme>",
        f'<programme\tstart="{xmltv_time(NOW - 7200)} -0130" stop="{xmltv_time(NOW + 60)} -0130" channel="d">'
        "<title>  spaced  </title></programme>",
        f'<programme start="\u00a0{xmltv_time(soon)} +0000" channel="d"><title>After a no-break space</title></programme>',
        f'<programme start="{xmltv_time(NOW - 7200)}" stop="{xmltv_time(NOW - 60)}" channel="e"><title>Ended</title></programme>',
        f'<programme start="{xmltv_time(NOW + 90000)}" channel="e"><title>Too late</title></programme>',
        f'<programme start="{xmltv_time(soon)} IST" channel="e"><title>Unknown zone</title></programme>',
        f'<programme start="{xmltv_time(soon)} +2400" channel="e"><title>Bad offset</title></programme>',
        f'<programmes start="{xmltv_time(soon)}" channel="e"><title>Not a programme</title></programmes>',
        f'<programme start="{xmltv_time(soon)}" stop="{xmltv_time(soon)}" channel="e"><title>No length</title></programme>',
        f'<programme start="{xmltv_time(soon)}"><title>No channel &lt;b&gt; &quot;q&quot; &apos;a&apos;</title></programme>',
    ]
    return f'<?xml version="1.0"{declaration}?>\n<tv>\n' + "\n".join(rows) + "\n</tv>\n"


BODIES = {
    "/hourly.xml.gz": ("application/octet-stream", gzip.compress(HOURLY)),
    "/forms-utf8.xml.gz": ("application/gzip", gzip.compress(forms_guide("").encode())),
    "/forms-latin1.xml": ("text/xml", forms_guide(' encoding="ISO-8859-1"').encode("latin-1")),
    "/forms-charset.xml": ("text/xml; charset=windows-1252", forms_guide("").encode("cp1252", "replace")),
    "/forms-utf16.xml": ("text/xml", forms_guide(' encoding="UTF-16"').encode("utf-16")),
    "/login": ("text/html", b"<!DOCTYPE html><html><body>Log in</body></html>"),
    "/nothing.xml": ("application/xml", b'<?xml version="1.0"?><tv></tv>'),
    "/broken.xml.gz": ("application/gzip", b"\x1f\x8b\x08\x00\x09\x09\x09\x09"),
}


class GuideHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path not in BODIES:
            self.send_error(404)
            return
        content_type, body = BODIES[self.path]
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


# The page's side of a guide read by the shell, as guideShell.ts drives it.
READ_IN_SHELL = """
const [url] = arguments;
const invoke = window.__ORVANE_INTERNALS__.invoke;
(async () => {
  const {id} = await invoke("guide_fetch_open", {url, timeoutMs: 30000});
  const programmes = [];
  for (;;) {
    const batch = await invoke("guide_fetch_read", {id});
    programmes.push(...batch.programmes);
    if (batch.done) return {programmes, again: await invoke("guide_fetch_read", {id}).catch((e) => e)};
  }
})().then(done, (error) => done({error}));
"""

# The same bytes read by the built guide worker, handed to it in pieces as outside the shell.
READ_IN_WORKER = """
const [workerUrl, body, contentType] = arguments;
const bytes = Uint8Array.from(atob(body), (c) => c.charCodeAt(0));
const worker = new Worker(workerUrl, {type: "module"});
const programmes = [];
let offset = 0;
worker.onerror = (e) => done({error: String(e.message)});
worker.onmessage = ({data}) => {
  if (data.kind === "more") {
    const piece = bytes.subarray(offset, offset + 777);
    offset += piece.length;
    worker.postMessage(piece.length ? {kind: "bytes", bytes: piece} : {kind: "end"});
  } else if (data.kind === "programmes") programmes.push(...data.programmes);
  else { worker.terminate(); done(data.kind === "done" ? {programmes} : {error: data.error}); }
};
worker.postMessage({kind: "start", nowSec: Math.floor(Date.now() / 1000), contentType});
"""


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a network namespace")
class GuideDownloadTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.host = cls.keep(NamespaceHost())
        cls.server = cls.host.serve(GuideHandler)
        cls.program = cls.start_program()
        cls.worker = next((harness.ROOT / "build" / "webui-dist" / "assets").glob("xmltv-worker-*.js"))

    def read_in_shell(self, path):
        return self.program.execute_async(READ_IN_SHELL, f"{self.server.origin}{path}")

    def read_in_worker(self, path):
        content_type, body = BODIES[path]
        return self.program.execute_async(READ_IN_WORKER, f"/assets/{self.worker.name}",
                                          base64.b64encode(body).decode(), content_type)

    def test_the_shell_reads_a_gzipped_latin1_guide_and_forgets_it_once_read(self):
        answer = self.read_in_shell("/hourly.xml.gz")
        self.assertIn("programmes", answer, answer)
        programmes = answer["programmes"]
        self.assertEqual(len(programmes), 25)
        self.assertEqual(programmes[0]["title"], "\u00a3 1")
        self.assertEqual(programmes[0]["channel_id"], "amp&ch")
        self.assertEqual(answer["again"], "guide download is not open")

    def test_the_shell_reads_what_the_page_reader_reads_from_the_same_bytes(self):
        for path in ("/forms-utf8.xml.gz", "/forms-latin1.xml", "/forms-charset.xml", "/forms-utf16.xml"):
            with self.subTest(path=path):
                shell, page = self.read_in_shell(path), self.read_in_worker(path)
                self.assertIn("programmes", page, page)
                self.assertEqual(len(page["programmes"]), 6, page)
                self.assertEqual(shell.get("programmes"), page["programmes"], shell)

    def test_failures_are_the_texts_the_user_is_shown(self):
        unreachable = self.program.invoke("guide_fetch_open", {"url": f"{self.server.origin}/missing.xml"})
        self.assertRegex(unreachable.get("error", ""), r"^HTTP 404 ")
        for path, text in (("/login", "returned a web page, not an XMLTV guide"),
                           ("/nothing.xml", "returned no programmes"),
                           ("/broken.xml.gz", "returned an invalid response")):
            with self.subTest(path=path):
                self.assertEqual(self.read_in_shell(path), {"error": f"EPG guide URL {text}. Check the XMLTV link and try again."})
                self.assertEqual(self.read_in_worker(path), {"error": f"EPG guide URL {text}. Check the XMLTV link and try again."})


if __name__ == "__main__":
    unittest.main()
