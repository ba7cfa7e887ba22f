"""The page reads a programme guide through the program's guide download commands: the body as
the server sent it (gzipped, ISO-8859-1), in pieces, from a host that sends no CORS headers."""

import base64
import gzip
import http.server
import os
import unittest

import harness
from namespace_host import NamespaceHost

GUIDE = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<tv>\n'
         + "".join(f'<programme start="20240101{h:02d}0000 BST" channel="amp&amp;ch">'
                   f"<title>\u00a3 {h}</title></programme>\n" for h in range(24))
         + "</tv>\n").encode("latin-1") * 200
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
class GuideDownloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = NamespaceHost()
        cls.program = None
        try:
            cls.server = cls.host.serve(GuideHandler)
            cls.program = harness.Program(harness.DISPLAY)
            cls.program.wait_loaded()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.program:
            cls.program.close()
        cls.host.close()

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

    def test_a_missing_guide_fails_as_fetch_url_does(self):
        answer = self.program.invoke("guide_fetch_open", {"url": f"{self.server.origin}/missing.xml"})
        self.assertRegex(answer.get("error", ""), r"^HTTP 404 ")


if __name__ == "__main__":
    unittest.main()
