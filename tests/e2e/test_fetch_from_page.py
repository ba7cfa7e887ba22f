"""The page fetches through the program's native fetch command. The program refuses loopback
targets, so the test host lives in a network namespace this test makes (a veth pair with 10.x
addresses) and removes again; no traffic leaves the machine."""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness


def ip(*args):
    subprocess.run(["ip", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class PrivateHost:
    """A web server in a namespace of its own, reached over a veth pair."""

    def __init__(self):
        n = os.getpid() % 60
        self.name = f"orvane-e2e-{os.getpid()}"
        self.link, peer = f"ove{os.getpid() % 100000}", f"ovp{os.getpid() % 100000}"
        local, self.address = f"10.213.{n}.1", f"10.213.{n}.2"
        ip("netns", "add", self.name)
        try:
            ip("link", "add", self.link, "type", "veth", "peer", "name", peer)
            ip("link", "set", peer, "netns", self.name)
            ip("addr", "add", f"{local}/30", "dev", self.link)
            ip("link", "set", self.link, "up")
            ip("netns", "exec", self.name, "ip", "addr", "add", f"{self.address}/30", "dev", peer)
            ip("netns", "exec", self.name, "ip", "link", "set", peer, "up")
            self.folder = Path(tempfile.mkdtemp(prefix="orvane-e2e-host-"))
            (self.folder / "hello.txt").write_text("hello from the private host")
            self.port = harness.free_port()
            self.server = subprocess.Popen(
                ["ip", "netns", "exec", self.name, "python3", "-m", "http.server", str(self.port),
                 "--bind", self.address, "--directory", str(self.folder)],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except Exception:
            self.close()
            raise

    def ready(self):
        try:
            socket.create_connection((self.address, self.port), 1).close()
            return True
        except OSError:
            return False

    def close(self):
        server = getattr(self, "server", None)
        if server:
            server.terminate()
            server.wait(timeout=10)
        subprocess.run(["ip", "link", "del", self.link], stderr=subprocess.DEVNULL)
        subprocess.run(["ip", "netns", "del", self.name], stderr=subprocess.DEVNULL)
        shutil.rmtree(getattr(self, "folder", ""), ignore_errors=True)


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a network namespace")
class FetchFromPageTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.host = cls.keep(PrivateHost())
        if not harness.wait_for(cls.host.ready, timeout=10):
            raise RuntimeError("the private host's server did not start")
        cls.program = cls.start_program()

    def test_page_fetches_a_private_network_host(self):
        url = f"http://{self.host.address}:{self.host.port}/hello.txt"
        self.assertEqual(self.program.invoke("fetch_url", {"url": url, "timeoutMs": 5000}),
                         {"ok": "hello from the private host"})

    def test_page_is_refused_loopback_and_gets_redacted_errors(self):
        answer = self.program.invoke("fetch_url", {"url": "http://127.0.0.1:9/x?token=secret"})
        self.assertIn("error", answer)
        self.assertNotIn("secret", answer["error"])
        missing = self.program.invoke(
            "fetch_url", {"url": f"http://{self.host.address}:{self.host.port}/missing?password=p"})
        self.assertRegex(missing.get("error", ""), r"^HTTP 404 ")
        self.assertNotIn("password=p", missing["error"])


if __name__ == "__main__":
    unittest.main()
