"""The page reads a programme guide through the program's guide download commands: the body as
the server sent it (gzipped, ISO-8859-1), in pieces, from a host that sends no CORS headers."""

import base64
import gzip
import http.server
import os
import time
import unittest

import harness
from namespace_host import NamespaceHost

def xmltv_time(seconds):
    return time.strftime("%Y%m%d%H%M%S", time.gmtime(seconds))


NOW = int(time.time())
# A programme of every hour from an hour ago, zones written as a name: the one ending now is gone,
# the 25 of the next day stay.
GUIDE = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<tv>\n'
         + "".join(f'<programme start="{xmltv_time(NOW - 3600 + h * 3600)} UTC" channel="amp&amp;ch">'
                   f"<title>\u00a3 {h}</title><desc>{'x' * 2000}</desc></programme>\n"
                   for h in range(200))
         + "</tv>\n").encode("latin-1")
BODY = gzip.compress(GUIDE)


class GuideHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/guide.xml.gz":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)

    def log_message(self, *args):
        pass


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a network namespace")
class GuideDownloadTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.host = cls.keep(NamespaceHost())
        cls.server = cls.host.serve(GuideHandler)
        cls.program = cls.start_program()

    def test_page_reads_a_gzipped_guide_in_pieces_as_it_came(self):
        opened = self.program.invoke("guide_fetch_open", {"url": f"{self.server.origin}/guide.xml.gz",
                                                          "timeoutMs": 30000})
        self.assertIn("ok", opened, opened)
        self.assertEqual(opened["ok"]["contentType"], "application/octet-stream")
        body, pieces = b"", 0
        while True:
            piece = self.program.invoke("guide_fetch_read", {"id": opened["ok"]["id"]})
            self.assertIn("ok", piece, piece)
            body += base64.b64decode(piece["ok"]["data"])
            pieces += 1
            if piece["ok"]["done"]:
                break
        self.assertEqual(body, BODY)
        self.assertEqual(self.program.invoke("guide_fetch_read", {"id": opened["ok"]["id"]}),
                         {"error": "guide download is not open"})

    def test_the_built_guide_worker_reads_it_in_the_program(self):
        worker = next((harness.ROOT / "build" / "webui-dist" / "assets").glob("xmltv-worker-*.js"))
        # The page's side of a download, as the front end drives it: each piece the worker asks for.
        answer = self.program.execute_async("""
            const [workerUrl, url] = arguments;
            const invoke = window.__ORVANE_INTERNALS__.invoke;
            const programmes = [];
            let finished = false;
            invoke("guide_fetch_open", {url, timeoutMs: 30000}).then((opened) => {
              const worker = new Worker(workerUrl, {type: "module"});
              worker.onerror = (e) => done({error: String(e.message)});
              worker.onmessage = async ({data}) => {
                if (data.kind === "more") {
                  if (finished) return worker.postMessage({kind: "end"});
                  const piece = await invoke("guide_fetch_read", {id: opened.id});
                  finished = piece.done;
                  worker.postMessage(piece.data ? {kind: "bytes", bytes: piece.data} : {kind: "end"});
                } else if (data.kind === "programmes") programmes.push(...data.programmes);
                else { worker.terminate(); done(data.kind === "done" ? {programmes} : {error: data.error}); }
              };
              worker.postMessage({kind: "start", nowSec: Math.floor(Date.now() / 1000), contentType: opened.contentType});
            }, (error) => done({error}));
        """, f"/assets/{worker.name}", f"{self.server.origin}/guide.xml.gz")
        self.assertIn("programmes", answer, answer)
        programmes = answer["programmes"]
        self.assertEqual(len(programmes), 25)
        self.assertEqual(programmes[0]["title"], "\u00a3 1")
        self.assertEqual(programmes[0]["channel_id"], "amp&ch")

    def test_a_missing_guide_fails_as_fetch_url_does(self):
        answer = self.program.invoke("guide_fetch_open", {"url": f"{self.server.origin}/missing.xml"})
        self.assertRegex(answer.get("error", ""), r"^HTTP 404 ")


if __name__ == "__main__":
    unittest.main()
