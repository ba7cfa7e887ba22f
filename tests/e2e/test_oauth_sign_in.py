"""Sign-in with an OAuth2 provider in the real program: "Continue with Google" opens the
provider's page in the system browser, and once the browser has been through it the program is
signed in, the code having come back through the backend's event stream to the page."""

import base64
import hashlib
import http.server
import json
import secrets
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

import harness
from journey import Backend

CLIENT_ID, CLIENT_SECRET = "orvane-desktop", secrets.token_hex(12)
EMAIL = "oauth-viewer@example.com"


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class OpenIdStandIn(harness.LoopbackServer):
    """An OpenID provider on 127.0.0.1 that checks the client's secret, the redirect address and
    the PKCE verifier before it answers an ID token."""

    def __init__(self):
        codes = {}
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                q = dict(urllib.parse.parse_qsl(url.query))
                if url.path != "/authorize" or q.get("client_id") != CLIENT_ID or \
                        q.get("code_challenge_method") != "S256" or not q.get("state"):
                    return self.answer(400, {"error": "invalid_request"})
                code = secrets.token_hex(16)
                codes[code] = (q["code_challenge"], q["redirect_uri"])
                target = q["redirect_uri"] + "?" + urllib.parse.urlencode({"code": code, "state": q["state"]})
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                form = dict(urllib.parse.parse_qsl(self.rfile.read(int(self.headers["Content-Length"])).decode()))
                challenge, redirect = codes.pop(form.get("code"), (None, None))
                verifier = form.get("code_verifier", "").encode()
                if self.path != "/token" or form.get("client_secret") != CLIENT_SECRET or \
                        form.get("redirect_uri") != redirect or challenge != b64url(hashlib.sha256(verifier).digest()):
                    return self.answer(400, {"error": "invalid_grant"})
                now = int(time.time())
                claims = {"iss": stand_in.origin, "aud": CLIENT_ID, "sub": "person-1", "email": EMAIL,
                          "email_verified": True, "iat": now, "exp": now + 600}
                token = ".".join(b64url(json.dumps(part).encode()) for part in ({"alg": "RS256"}, claims)) + ".c2ln"
                self.answer(200, {"access_token": "a", "token_type": "Bearer", "id_token": token})

            def answer(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        super().__init__(Handler)


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def browse(url):
    """The system browser: through the provider's page to the backend's answer."""
    opener = urllib.request.build_opener(NoRedirect)
    try:
        opener.open(url, timeout=10)
    except urllib.error.HTTPError as answer:
        location = answer.headers["Location"]
    with urllib.request.urlopen(location, timeout=10) as landed:
        return landed.status, landed.read().decode()


class OAuthSignInTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.provider = cls.keep(OpenIdStandIn())
        cls.backend = cls.keep(Backend(oauth2_providers={"google": {
            "clientId": CLIENT_ID, "clientSecret": CLIENT_SECRET, "authURL": cls.provider.origin + "/authorize",
            "tokenURL": cls.provider.origin + "/token", "issuer": cls.provider.origin}}))
        cls.program = cls.start_program()

    def click(self, text):
        def attempt():
            found = self.program.execute(
                "return [...document.querySelectorAll('button')].findLast(e => e.offsetParent !== null &&"
                " (e.textContent.trim() === arguments[0] || e.getAttribute('aria-label') === arguments[0])) || null",
                text)
            if not found:
                return False
            try:
                self.program.click(found[harness.ELEMENT_KEY])
                return True
            except harness.WebDriverError:
                return False
        self.assertTrue(harness.wait_for(attempt, timeout=20), f"no button {text!r}")

    def test_continue_with_google_signs_in_through_the_system_browser(self):
        self.click("Sign In")
        self.click("Continue with Google")
        opened = harness.wait_for(lambda: self.program.opened_log.exists() and self.program.opened_log.read_text(),
                                  timeout=20)
        self.assertTrue(opened, "the provider's page was not opened")
        url = opened.split()[-1]
        self.assertTrue(url.startswith(self.provider.origin + "/authorize?"), url)
        status, page = browse(url)
        self.assertEqual(status, 200, page)
        self.assertIn("Signed in.", page)
        self.click("Open menu")
        self.assertTrue(harness.wait_for(
            lambda: EMAIL in self.program.execute("return document.body.innerText"), timeout=20))


if __name__ == "__main__":
    unittest.main()
