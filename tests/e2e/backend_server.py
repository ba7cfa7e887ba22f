"""The product's backend for whole-program tests, on the loopback port the program was built to
call (the build's ORVANE_BACKEND_URL), with accounts made as a user makes them: sign up, then the
code from the mail."""

import json
import re
import shutil
import subprocess
import tempfile
import urllib.request
from pathlib import Path

import harness

BACKEND = harness.ROOT / "build" / "backend" / "orvane-backend"


def built_backend_url():
    """The backend origin baked into the program's front end."""
    cache = harness.PROGRAM.parents[1] / "CMakeCache.txt"
    match = re.search(r"^ORVANE_BACKEND_URL:STRING=(.+)$", cache.read_text(), re.MULTILINE)
    return match.group(1).strip() if match else "http://127.0.0.1:8090"


def _post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as response:
        return json.loads(response.read() or b"{}")


class BackendServer:
    def __init__(self):
        self.origin = built_backend_url()
        listen = self.origin.split("://", 1)[1]
        self.data = Path(tempfile.mkdtemp(prefix="orvane-e2e-backend-"))
        self.process = subprocess.Popen([str(BACKEND), "--data", str(self.data), "--listen", listen],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        if "listening on port" not in line:
            self.close()
            raise RuntimeError(f"the backend did not start on {listen}: {line.strip()}")

    def create_account(self, email, password):
        users = f"{self.origin}/api/collections/users"
        _post(f"{users}/records", {"email": email, "password": password, "passwordConfirm": password})
        _post(f"{users}/request-verification", {"email": email})
        _post(f"{users}/confirm-verification", {"token": self._mailed_code(email)})

    def _mailed_code(self, email):
        code = None
        for mail in sorted((self.data / "mail-spool").glob("*.eml")):
            text = mail.read_bytes().decode()
            if text.startswith(f"To: {email}\r\n"):
                found = re.search(r"code: ([A-Za-z0-9_.-]+)", text)
                code = found.group(1) if found else code
        if not code:
            raise RuntimeError(f"no mail to {email}")
        return code

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        shutil.rmtree(self.data, ignore_errors=True)
