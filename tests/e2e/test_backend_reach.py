"""The page reaches the product's backend: the shell's page origin passes the backend's CORS rules
and the web view lets a secure page call the backend on loopback."""

import re
import subprocess
import unittest

import harness

BACKEND = harness.ROOT / "build" / "backend" / "orvane-backend"


class BackendReachTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.data = cls.temporary_folder("orvane-e2e-backend-")
        cls.backend = cls.keep(subprocess.Popen(
            [str(BACKEND), "--data", str(cls.data), "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, text=True), lambda: (cls.backend.terminate(), cls.backend.wait(timeout=10)))
        match = re.search(r"listening on port (\d+)", cls.backend.stdout.readline())
        cls.origin = f"http://127.0.0.1:{match.group(1)}"
        cls.program = cls.start_program()

    def test_page_calls_the_backend_across_origins(self):
        answer = self.program.execute_async(
            "fetch(arguments[0] + '/api/collections/users/auth-methods')"
            ".then(async r => done({status: r.status, body: await r.json()}),"
            " e => done({error: String(e)}));", self.origin)
        self.assertEqual(answer.get("status"), 200, answer)
        self.assertTrue(answer["body"]["password"]["enabled"])

    def test_page_signs_up_with_a_json_body(self):
        # A JSON POST is preflighted: the backend must admit the shell's origin for it.
        answer = self.program.execute_async(
            "fetch(arguments[0] + '/api/collections/users/records', {method: 'POST',"
            " headers: {'Content-Type': 'application/json'},"
            " body: JSON.stringify({email: 'e2e@example.com', password: 'correct horse 1',"
            " passwordConfirm: 'correct horse 1'})})"
            ".then(async r => done({status: r.status, body: await r.json()}),"
            " e => done({error: String(e)}));", self.origin)
        self.assertEqual(answer.get("status"), 200, answer)
        self.assertEqual(answer["body"]["email"], "e2e@example.com")


if __name__ == "__main__":
    unittest.main()
