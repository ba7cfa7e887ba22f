"""A test host in a network namespace of its own, reached from the program over a veth pair.

The program refuses loopback for most outgoing requests, and downloads also refuse private
networks, so the host's address is a public one (198.20.0.0/16, not routed here: the veth pair
is the only way to it, and no traffic leaves the machine). Several test runs may share a machine:
each host takes a free slot by creating the namespace of that slot, which fails when the slot is
taken. HTTP servers run in the test's own process, on sockets opened inside the namespace, so a
test writes its handlers in Python as it likes.
"""

import ctypes
import http.server
import os
import random
import subprocess
import threading

_CLONE_NEWNET = 0x40000000
_SLOTS = 16384
_libc = ctypes.CDLL(None, use_errno=True)


def _ip(*args, check=True):
    return subprocess.run(["ip", *args], check=check, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class NamespaceHost:
    """A namespace with one address; `serve` starts an HTTP server on it. Close ends them all."""

    def __init__(self):
        self.servers = []
        start = random.randrange(_SLOTS)
        for step in range(_SLOTS):
            slot = (start + step) % _SLOTS
            if _ip("netns", "add", f"orvane-h{slot}", check=False):
                break
        else:
            raise RuntimeError("no free network namespace slot")
        self.name = f"orvane-h{slot}"
        self.link, peer = f"ovh{slot}a", f"ovh{slot}b"
        base = 4 * (slot % 64)
        prefix = f"198.20.{slot // 64}"
        local, self.address = f"{prefix}.{base + 1}", f"{prefix}.{base + 2}"
        try:
            _ip("link", "add", self.link, "type", "veth", "peer", "name", peer)
            _ip("link", "set", peer, "netns", self.name)
            _ip("addr", "add", f"{local}/30", "dev", self.link)
            _ip("link", "set", self.link, "up")
            _ip("netns", "exec", self.name, "ip", "addr", "add", f"{self.address}/30", "dev", peer)
            _ip("netns", "exec", self.name, "ip", "link", "set", peer, "up")
            _ip("netns", "exec", self.name, "ip", "link", "set", "lo", "up")
        except Exception:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _socket_in_namespace(self, port):
        """Binds a listening socket inside the namespace from a thread that enters it alone."""
        result = {}

        def enter_and_bind():
            try:
                with open(f"/run/netns/{self.name}") as ns:
                    if _libc.setns(ns.fileno(), _CLONE_NEWNET) != 0:
                        raise OSError(ctypes.get_errno(), "setns failed")
                import socket
                sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                sock.bind((self.address, port))
                sock.listen(64)
                result["socket"] = sock
            except Exception as error:  # handed to the caller's thread
                result["error"] = error

        thread = threading.Thread(target=enter_and_bind)
        thread.start()
        thread.join()
        if "error" in result:
            raise result["error"]
        return result["socket"]

    def serve(self, handler_class, port=0, tls=None):
        """Starts a threading HTTP server with `handler_class` on the host; answers the server.
        Its `origin` is "http://ADDRESS:PORT", or "https://..." when `tls` is a server-side
        ssl.SSLContext (see `make_tls_files` for a certificate of the host's address)."""
        server = http.server.ThreadingHTTPServer((self.address, port), handler_class,
                                                 bind_and_activate=False)
        server.socket.close()
        server.socket = self._socket_in_namespace(port)
        server.server_address = server.socket.getsockname()
        if tls is not None:
            server.socket = tls.wrap_socket(server.socket, server_side=True)
        server.daemon_threads = True
        scheme = "https" if tls is not None else "http"
        server.origin = f"{scheme}://{self.address}:{server.server_address[1]}"
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.servers.append(server)
        return server

    def make_tls_files(self, folder, names=()):
        """A self-signed certificate for the host's address (and `names`) and its key, made in
        `folder`; answers (certificate, key). A client that trusts the certificate reaches the
        host by HTTPS."""
        certificate, key = os.path.join(folder, "host.pem"), os.path.join(folder, "host.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=test-host",
                        "-addext", ",".join([f"subjectAltName=IP:{self.address}",
                                             *(f"DNS:{name}" for name in names)]), "-keyout", key,
                        "-out", certificate], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return certificate, key

    def run(self, *command, **popen_args):
        """Starts a process inside the namespace (a server the test does not write in Python)."""
        return subprocess.Popen(["ip", "netns", "exec", self.name, *command], **popen_args)

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
        self.servers = []
        _ip("link", "del", self.link, check=False)
        _ip("netns", "del", self.name, check=False)
