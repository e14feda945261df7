"""Serves a folder of files, plus routes written in Python, over HTTPS and HTTP, and logs every request.

  site_server.py --site DIR --cert PEM --key PEM --log FILE [--routes FILE]... [--listen SCHEME:HOST:PORT]...
                 [--ready-fd N]

Standard library only. A request's path is answered by the first of: a route (see --routes), a
file of the site ("/" is index.html, "/name" may leave out ".html"), "404 Not Found".

Every request is appended to the log as one JSON object per line (scheme, port, method, path,
headers, status), written before the answer is sent, so whoever reads the log sees a request no
later than its sender sees the answer. Tests read it to learn what a client asked for; the
plain-HTTP and extra HTTPS listeners are there so that a request that should never have been
made shows up too.

A routes file is Python that defines `routes(site: pathlib.Path) -> dict`, mapping a path
(without query) to a function that takes a `Request` and returns (status, headers, body). The body
is bytes, or, for an answer that arrives slowly or not at all, an object with `length` (announced
as Content-Length) and `pieces()`, which yields bytes to send at once, None for a second of
silence, or a number for that many seconds of it; the answer ends early when the client leaves. A routes file may import modules that lie
beside it.
"""

from __future__ import annotations

import argparse
import importlib.util
import json
import mimetypes
import os
import select
import ssl
import sys
import threading
import urllib.parse
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

DEFAULT_LISTENERS = ("https:127.0.0.1:443", "https:127.0.0.1:8443", "http:127.0.0.1:80")
# A client that opens a connection and says nothing must not hold a thread for ever.
IDLE_SECONDS = 60
TEXT_TYPES = ("text/", "application/javascript", "application/json")


@dataclass
class Request:
    method: str
    path: str
    query: str
    headers: list[tuple[str, str]]
    body: bytes


class Site:
    def __init__(self, root: Path, routes: dict, log: Path):
        self.root = root.resolve()
        self.routes = routes
        self._log = open(log, "a", encoding="utf-8")
        self._log_lock = threading.Lock()

    def record(self, entry: dict) -> None:
        with self._log_lock:
            self._log.write(json.dumps(entry) + "\n")
            self._log.flush()

    def answer(self, request: Request) -> tuple[int, dict, bytes]:
        route = self.routes.get(request.path)
        if route is not None:
            return route(request)
        if request.method not in ("GET", "HEAD"):
            return 405, {"Content-Type": "text/plain; charset=utf-8"}, b"Method not allowed\n"
        file = self._file_for(request.path)
        if file is None:
            return 404, {"Content-Type": "text/plain; charset=utf-8"}, b"Not found\n"
        kind = mimetypes.guess_type(file.name)[0] or "application/octet-stream"
        if kind.startswith(TEXT_TYPES):
            kind += "; charset=utf-8"
        return 200, {"Content-Type": kind}, file.read_bytes()

    def _file_for(self, path: str) -> Path | None:
        relative = urllib.parse.unquote(path).lstrip("/")
        if relative == "" or relative.endswith("/"):
            relative += "index.html"
        for name in (relative, relative + ".html"):
            candidate = (self.root / name).resolve()
            if candidate.is_relative_to(self.root) and candidate.is_file():
                return candidate
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MorvaneDemoWorkspace"
    server: "Listener"

    def do_GET(self):
        self._serve()

    def do_HEAD(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def _serve(self) -> None:
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        request = Request(self.command, path, query, list(self.headers.items()), body)
        status, headers, payload = self.server.site.answer(request)
        self.server.site.record({
            "scheme": self.server.scheme, "port": self.server.server_address[1],
            "method": self.command, "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()], "status": status,
        })
        self.send_response(status)
        # Every answer is fetched again: tests count requests, and a cached page would not show.
        self.send_header("Cache-Control", "no-store")
        for name, value in headers.items():
            self.send_header(name, value)
        streamed = not isinstance(payload, bytes)
        self.send_header("Content-Length", str(payload.length if streamed else len(payload)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if streamed:
            self._stream(payload)
        else:
            self.wfile.write(payload)

    def _stream(self, payload) -> None:
        # Whatever happens, this connection carries no further answer: the body may be cut short.
        self.close_connection = True
        try:
            for piece in payload.pieces():
                if piece is None or isinstance(piece, (int, float)):
                    if self._client_left(1.0 if piece is None else float(piece)):
                        return
                    continue
                self.wfile.write(piece)
                self.wfile.flush()
        except OSError:
            # The client gave up mid-answer, which is what a slow answer is there to provoke.
            return

    def _client_left(self, seconds: float) -> bool:
        """Waits up to `seconds` and tells whether the client has closed the connection meanwhile."""
        readable, _, _ = select.select([self.connection], [], [], seconds)
        if not readable:
            return False
        try:
            return self.connection.recv(1) == b""
        except OSError:
            return True

    def log_message(self, format, *args):  # noqa: A002  (the base class's name)
        # Requests go to the JSON log; only errors reach standard error.
        pass

    def log_error(self, format, *args):  # noqa: A002
        sys.stderr.write(f"{self.server.scheme}:{self.server.server_address[1]} {format % args}\n")


class Listener(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, scheme: str, address: tuple[str, int], site: Site, tls: ssl.SSLContext | None):
        self.scheme = scheme
        self.site = site
        self.tls = tls
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake happens here, on the connection's own thread, so that one slow client
        # cannot stall the accepting loop.
        request.settimeout(IDLE_SECONDS)
        if self.tls is None:
            super().finish_request(request, client_address)
            return
        try:
            secured = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            sys.stderr.write(f"{self.scheme}:{self.server_address[1]} handshake failed: {error}\n")
            return
        try:
            super().finish_request(secured, client_address)
        finally:
            secured.close()


def load_routes(files: list[Path], site: Path) -> dict:
    routes = {}
    for index, file in enumerate(files):
        folder = str(file.resolve().parent)
        if folder not in sys.path:
            sys.path.insert(0, folder)
        found = importlib.util.spec_from_file_location(f"site_routes_{index}", file)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        routes.update(module.routes(site))
    return routes


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", type=Path, required=True)
    parser.add_argument("--cert", type=Path, required=True)
    parser.add_argument("--key", type=Path, required=True)
    parser.add_argument("--log", type=Path, required=True)
    parser.add_argument("--routes", type=Path, action="append", default=[])
    parser.add_argument("--listen", action="append", help=f"default: {' '.join(DEFAULT_LISTENERS)}")
    parser.add_argument("--ready-fd", type=int, help="write 'ready' and a newline here once listening")
    args = parser.parse_args()

    site = Site(args.site, load_routes(args.routes, args.site.resolve()), args.log)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    listeners = []
    for listen in args.listen or DEFAULT_LISTENERS:
        scheme, host, port = listen.split(":")
        listeners.append(Listener(scheme, (host, int(port)), site, tls if scheme == "https" else None))
    for listener in listeners[1:]:
        threading.Thread(target=listener.serve_forever, daemon=True).start()
    if args.ready_fd is not None:
        os.write(args.ready_fd, b"ready\n")
        os.close(args.ready_fd)
    listeners[0].serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
