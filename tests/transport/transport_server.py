"""An HTTPS server whose answers misbehave on purpose, for the updater transport's tests.

  transport_server.py --log FILE --ready-fd N --listen NAME:SCHEME:PORT[:CERT:KEY]...

Standard library only. Each listener is named; every connection it accepts and every request it
reads is appended to the log as a JSON line ({"listener", "event": "connected" | "request" |
"handshake failed", "path", "headers"}), written before anything is answered, so the test sees
what a client did even when the client gave up early. Connections carry one request each.

The paths (see ANSWERS) answer with a status and a body sent whole, slowly, partly, or not at all.
"""

from __future__ import annotations

import argparse
import json
import os
import random
import socket
import ssl
import sys
import threading
import time

# How long a stalled answer holds its connection at most; the client's time-outs are far shorter.
HOLD_SECONDS = 60
BIG_SIZE = 6 * 1024 * 1024 + 12345
TRICKLE = b"slow but on!"
TRICKLE_GAP = 0.5


def big_body() -> bytes:
    """The large answer, the same bytes in every run (the test checks their hash)."""
    return random.Random(20261214).randbytes(BIG_SIZE)


class Log:
    def __init__(self, path: str):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, **entry) -> None:
        with self._lock:
            self._file.write(json.dumps(entry) + "\n")
            self._file.flush()


def head(status: int, reason: str, headers: dict) -> bytes:
    lines = [f"HTTP/1.1 {status} {reason}", "Connection: close", *[f"{k}: {v}" for k, v in headers.items()]]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def hold(conn) -> None:
    """Sends nothing more until the client goes away (or HOLD_SECONDS pass)."""
    conn.settimeout(HOLD_SECONDS)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def answer(conn, path: str, headers: dict[str, str]) -> None:
    body = big_body() if path in ("/big", "/big-chunked") else b""
    if path == "/big":
        conn.sendall(head(200, "OK", {"Content-Length": len(body)}) + body)
    elif path == "/big-chunked":
        conn.sendall(head(200, "OK", {"Transfer-Encoding": "chunked"}))
        for start in range(0, len(body), 100_000):
            part = body[start:start + 100_000]
            conn.sendall(f"{len(part):x}\r\n".encode() + part + b"\r\n")
        conn.sendall(b"0\r\n\r\n")
    elif path == "/nothing":
        conn.sendall(head(204, "No Content", {}))
    elif path == "/accept":
        echoed = headers.get("accept", "(none)").encode()
        conn.sendall(head(200, "OK", {"Content-Length": len(echoed)}) + echoed)
    elif path in ("/error", "/moved"):
        # The body starts and then stops: a client that read it would wait for the rest and
        # time out instead of answering with the status.
        status, reason = (500, "Internal Server Error") if path == "/error" else (302, "Found")
        extra = {"Location": "/moved-here"} if path == "/moved" else {}
        conn.sendall(head(status, reason, {"Content-Length": 1_000_000, **extra}) + b"x" * 1000)
        hold(conn)
    elif path == "/moved-here":
        conn.sendall(head(200, "OK", {"Content-Length": 2}) + b"no")
    elif path == "/stall":
        conn.sendall(head(200, "OK", {"Content-Length": 1000}))
        hold(conn)
    elif path == "/some-then-stall":
        conn.sendall(head(200, "OK", {"Content-Length": 8_000_000}) + b"y" * 300_000)
        hold(conn)
    elif path == "/cut":
        conn.sendall(head(200, "OK", {"Content-Length": 1_000_000}) + b"z" * 100_000)
    elif path == "/cut-chunked":
        conn.sendall(head(200, "OK", {"Transfer-Encoding": "chunked"}) + b"186a0\r\n" + b"z" * 100_000 + b"\r\n")
    elif path == "/trickle":
        conn.sendall(head(200, "OK", {"Content-Length": len(TRICKLE)}))
        for byte in TRICKLE:
            time.sleep(TRICKLE_GAP)
            conn.sendall(bytes([byte]))
    else:
        conn.sendall(head(404, "Not Found", {"Content-Length": 0}))


def read_request(conn) -> tuple[str, dict[str, str]] | None:
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk or len(data) > 65536:
            return None
        data += chunk
    lines = data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        return None
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return parts[1], headers


def serve_connection(name: str, raw: socket.socket, tls: ssl.SSLContext | None, log: Log) -> None:
    raw.settimeout(HOLD_SECONDS)
    log.write(listener=name, event="connected")
    try:
        conn = tls.wrap_socket(raw, server_side=True) if tls else raw
    except (ssl.SSLError, OSError) as error:
        log.write(listener=name, event="handshake failed", detail=str(error))
        raw.close()
        return
    try:
        request = read_request(conn)
        if request is not None:
            path, headers = request
            log.write(listener=name, event="request", path=path, headers=headers)
            answer(conn, path, headers)
    except OSError:
        pass  # the client gave up: that is what several paths are for
    finally:
        conn.close()


def listen(spec: str, log: Log) -> None:
    name, scheme, port, *files = spec.split(":")
    tls = None
    if scheme == "https":
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(files[0], files[1])
    server = socket.create_server(("127.0.0.1", int(port)))

    def accept_loop():
        while True:
            raw, _ = server.accept()
            threading.Thread(target=serve_connection, args=(name, raw, tls, log), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-fd", type=int, required=True)
    parser.add_argument("--listen", action="append", required=True)
    args = parser.parse_args()
    log = Log(args.log)
    for spec in args.listen:
        listen(spec, log)
    os.write(args.ready_fd, b"ready\n")
    os.close(args.ready_fd)
    threading.Event().wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
