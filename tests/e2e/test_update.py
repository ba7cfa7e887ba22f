"""A whole update in the real program, then its restart.

The program under test is a copy of the built one in an install folder of the test's own. Its
update server's name resolves, through an /etc/hosts of the driver's own mount namespace, to an
HTTPS host in a network namespace, trusted through SSL_CERT_FILE; its built-in update-signing
public key is changed in the copy's bytes to a key made here by minisign. Nothing in the program
gives a way to change that key, so a user's build has none. The package is signed at test time;
the "new program" it brings is a small script that records how it was started, which shows the
restart ran what the update installed, from the install folder.
"""

import base64
import http.server
import io
import re
import urllib.parse
import shutil
import ssl
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

import harness
from namespace_host import NamespaceHost

KEY_SOURCE = harness.ROOT / "src" / "shell" / "update_signing_key.cpp"
MANIFEST_PATH = "/downloads/orvane/latest/update.json"


def product_url():
    """The product server's origin this build was configured with."""
    cache = (harness.PROGRAM.parents[1] / "CMakeCache.txt").read_text()
    return re.search(r"^ORVANE_PRODUCT_URL:STRING=(.*)$", cache, re.M).group(1).rstrip("/")


def built_in_key():
    text = KEY_SOURCE.read_text()
    body = text[text.index("kKeyText[]"):text.index(";", text.index("kKeyText[]"))]
    return "".join(re.findall(r'"([^"]*)"', body)).encode()


def in_product_form(key_text):
    """minisign names the key id in its comment without leading zeros, so about one key in sixteen
    comes out shorter; the product's key names it in all 16 digits."""
    comment = b"untrusted comment: minisign public key "
    end = key_text.find(b"\n")
    if key_text.startswith(comment) and 0 <= end - len(comment) < 16:
        key_text = comment + key_text[len(comment):end].rjust(16, b"0") + key_text[end:]
    return key_text


def exchanged(data, old, new):
    """`data` with every copy of `old` (its array, and its debugging record if any) made `new`."""
    if len(old) != len(new):
        raise AssertionError(f"{old!r} and {new!r} differ in length")
    if old not in data:
        raise AssertionError(f"{old!r} is not in the program")
    return data.replace(old, new)


def package_of(files):
    """A .tar.gz of an install folder: {name: (text, mode)}."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.PAX_FORMAT) as archive:
        for name, (text, mode) in files.items():
            data = text.encode()
            info = tarfile.TarInfo("./" + name)
            info.size, info.mode = len(data), mode
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()


class UpdateThenRestartTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="orvane-e2e-update-"))
        self.host = NamespaceHost()
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.close()
        self.host.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def sign(self, secret_key, data):
        package = self.folder / "package.tar.gz"
        package.write_bytes(data)
        subprocess.run(["minisign", "-S", "-s", str(secret_key), "-m", str(package), "-x",
                        str(package) + ".minisig", "-t", "release"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return base64.b64encode(Path(str(package) + ".minisig").read_bytes()).decode()

    def test_an_installed_update_is_what_the_restart_runs(self):
        public_key, secret_key = self.folder / "release.pub", self.folder / "release.key"
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", str(public_key), "-s", str(secret_key)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        marker = self.folder / "restarted-with"
        package = package_of({"orvane": (f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{marker}'\n", 0o755),
                              "share/notes": ("new notes\n", 0o644)})
        signature = self.sign(secret_key, package)

        routes = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body, kind = routes.get(self.path, (b"not found", "text/plain"))
                self.send_response(200 if self.path in routes else 404)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        product = urllib.parse.urlsplit(product_url())
        certificate, key = self.host.make_tls_files(str(self.folder), [product.hostname])
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(certificate, key)
        self.host.serve(Handler, port=product.port or 443, tls=tls)
        hosts = self.folder / "hosts"
        hosts.write_text(f"127.0.0.1 localhost\n{self.host.address} {product.hostname}\n")

        program = exchanged(harness.PROGRAM.read_bytes(), built_in_key(),
                            base64.b64encode(in_product_form(public_key.read_bytes())))
        manifest = {"version": "99.0.0", "notes": "Everything new", "pub_date": "2026-12-31T00:00:00Z",
                    "platforms": {"linux-x86_64": {"url": f"{product_url()}/orvane.tar.gz",
                                                   "signature": signature}}}
        routes[MANIFEST_PATH] = (harness.json.dumps(manifest).encode(), "application/json")
        routes["/orvane.tar.gz"] = (package, "application/gzip")

        install = self.folder / "apps" / "orvane"
        install.mkdir(parents=True)
        (install / "orvane").write_bytes(program)
        (install / "orvane").chmod(0o755)

        self.program = harness.Program(harness.DISPLAY, program=install / "orvane",
                                       extra_env={"SSL_CERT_FILE": certificate}, hosts=hosts)
        self.program.wait_loaded()
        handle = self.program.invoke("plugin:updater|check", {"target": "linux-x86_64"})
        self.assertEqual(handle.get("ok", {}).get("version"), "99.0.0", handle)
        installed = self.program.invoke("plugin:updater|download_and_install",
                                        {"onEvent": "updater://download/1", "rid": handle["ok"]["rid"]})
        self.assertEqual(installed, {"ok": None})
        self.assertEqual(sorted(p.relative_to(install).as_posix() for p in install.rglob("*")),
                         ["orvane", "share", "share/notes"])
        self.assertEqual(sorted(p.name for p in install.parent.iterdir()), ["orvane"])

        try:
            self.program.invoke("plugin:process|restart")
        except (OSError, harness.WebDriverError):
            pass  # the program may end before its answer is read
        self.assertTrue(harness.wait_for(marker.exists, timeout=30), "the new program never started")
        self.assertIn("--automation", harness.wait_for(lambda: marker.read_text(), timeout=5))
        self.assertTrue(self.program.wait_exited(timeout=30))


if __name__ == "__main__":
    unittest.main()
