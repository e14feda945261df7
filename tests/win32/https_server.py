"""Runs a command (the Windows transport tests under Wine) beside a local HTTPS server.

The server's certificate comes from a throwaway authority made for this run (the harness's
tls_files); a second server shows a certificate from another authority that is never trusted.
The command learns the ports and the authority's file from its environment:
MORVANE_TEST_HTTPS_PORT, MORVANE_TEST_UNTRUSTED_PORT, MORVANE_TEST_CLOSED_PORT (nothing listens
there) and MORVANE_TEST_CA. Everything listens on the loopback address only.

    https_server.py -- COMMAND [ARGS...]
"""

from __future__ import annotations

import http.server
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "harness"))
from tls_files import make_tls_files  # noqa: E402

LARGE = (b"0123456789" * 30_000)
# However long the silent answer is held back; the test's own bound is far shorter.
SILENCE_LIMIT_S = 30
# The trickled answer: a byte every TRICKLE_PAUSE_S, for as long as the silent one lasts.
TRICKLE_PAUSE_S = 0.1
TRICKLE_BYTES = int(SILENCE_LIMIT_S / TRICKLE_PAUSE_S)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    stop = threading.Event()

    def log_message(self, *args) -> None:  # the test's output says what matters
        pass

    def _answer(self, status: int, body: bytes, headers: dict[str, str] | None = None) -> None:
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self) -> None:
        if self.path == "/echo-accept":
            self._answer(200, f"accept={self.headers.get('Accept', '')}".encode())
        elif self.path == "/large":
            self._answer(200, LARGE)
        elif self.path == "/moved":
            self._answer(302, b"moved", {"Location": "/echo-accept"})
        elif self.path == "/broken":
            self._answer(500, b"broken")
        elif self.path == "/silent":
            self.stop.wait(SILENCE_LIMIT_S)
            self.close_connection = True
        elif self.path == "/trickle":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", str(TRICKLE_BYTES))
            self.end_headers()
            try:
                for _ in range(TRICKLE_BYTES):
                    if self.stop.wait(TRICKLE_PAUSE_S):
                        return
                    self.wfile.write(b"x")
                    self.wfile.flush()
            except OSError:
                return  # the client left, as a stopped transfer does
        else:
            self._answer(404, b"missing")


def serve(cert: Path, key: Path) -> http.server.ThreadingHTTPServer:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def closed_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main() -> int:
    command = sys.argv[sys.argv.index("--") + 1:]
    with tempfile.TemporaryDirectory(prefix="morvane-win-https-") as folder:
        trusted = make_tls_files(Path(folder) / "trusted", ["localhost"])
        other = make_tls_files(Path(folder) / "other", ["localhost"])
        servers = [serve(trusted.server_cert, trusted.server_key),
                   serve(other.server_cert, other.server_key)]
        env = dict(os.environ,
                   MORVANE_TEST_HTTPS_PORT=str(servers[0].server_address[1]),
                   MORVANE_TEST_UNTRUSTED_PORT=str(servers[1].server_address[1]),
                   MORVANE_TEST_CLOSED_PORT=str(closed_port()),
                   # Wine shows the Linux file system as drive Z:.
                   MORVANE_TEST_CA="Z:" + str(trusted.ca_cert).replace("/", "\\"))
        try:
            return subprocess.run(command, env=env, timeout=300).returncode
        finally:
            Handler.stop.set()
            for server in servers:
                server.shutdown()
                server.server_close()


if __name__ == "__main__":
    sys.exit(main())
