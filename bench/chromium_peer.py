"""Chromium's app window as the peer: the same settings page, served from loopback, shown the way a
person would make an installed web app of it (chromium --app=URL in a fresh profile).

The page is the packaged page's own files (ui/), marked for Linux as the build marks them, with two
scripts put before its own: a stand-in bridge whose invoke answers desktop_status with the record
the floor answers (morvane_bench_floor record), and a probe. The probe waits, as the WebKit sides'
probe does, for #updates to leave "Checking desktop status…", then for the next animation frame
and one task more, and posts its verdict to the server, which stamps CLOCK_MONOTONIC when the post
arrives. It is part of the page, so unlike the WebKit sides' probe it is never late and polls
nothing; the post itself (a loopback request, well under a millisecond) is counted against Chromium.
"""

from __future__ import annotations

import os
import queue
import shutil
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
LOADING = "Checking desktop status\\u2026"

PROBE = """(async () => {
  const loading = "%s";
  const updates = document.getElementById("updates");
  let verdict = "late";
  if (updates.textContent === loading) {
    verdict = "shown";
    await new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (updates.textContent !== loading) {
          observer.disconnect();
          resolve();
        }
      });
      observer.observe(updates, { childList: true, characterData: true, subtree: true });
    });
  }
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  fetch("/first_status", { method: "POST", body: JSON.stringify(verdict), keepalive: true });
})();
""" % LOADING

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
         ".png": "image/png"}


class PeerPage:
    """The loopback server of the peer's page; every first-status post is queued with its stamp."""

    def __init__(self, ui_dir: Path, record_json: str):
        html = (ui_dir / "index.html").read_text()
        html = html.replace('<html lang="en">', '<html lang="en" data-platform="linux">', 1)
        ours = '<script src="app.js" defer></script>'
        if ours not in html:
            raise RuntimeError("the page's script tag has changed; update chromium_peer.py")
        html = html.replace(ours, '<script src="bench-bridge.js"></script>\n  '
                                  '<script src="bench-probe.js" defer></script>\n  ' + ours, 1)
        bridge = ("window.morvane = { invoke: async (command) => command === \"desktop_status\" ? "
                  f"{record_json} : null }};\n")
        self.files = {"/index.html": (TYPES[".html"], html.encode()),
                      "/bench-bridge.js": (TYPES[".js"], bridge.encode()),
                      "/bench-probe.js": (TYPES[".js"], PROBE.encode())}
        for name in ("app.js", "styles.css", "icon.png"):
            self.files["/" + name] = (TYPES[Path(name).suffix], (ui_dir / name).read_bytes())
        self.stamps: queue.Queue = queue.Queue()
        page = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                found = page.files.get(self.path)
                if found is None:
                    self.send_error(404)
                    return
                kind, body = found
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                stamp = time.monotonic_ns()
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
                self.send_response(204)
                self.end_headers()
                if self.path == "/first_status":
                    page.stamps.put((stamp, body))

            def log_message(self, format, *args):  # noqa: A002  (the base class's name)
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/index.html"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def argv(self, width: int, height: int) -> list[str]:
        """Chromium as a person starts an installed web app; the profile is the fresh one each
        start gets (XDG_CONFIG_HOME). As root, Chromium refuses to start without --no-sandbox.
        The run's session bus has a keyring service but no keyring, which a person's session
        unlocks at login: asked for one, Chromium would wait on the keyring's password prompt, so
        it keeps its secrets in the profile (--password-store=basic), as it does in a session
        without a keyring."""
        argv = [CHROMIUM, "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                f"--window-size={width},{height}", f"--app={self.url}"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")
        return argv

    def drain(self) -> None:
        while not self.stamps.empty():
            self.stamps.get_nowait()

    def first_status(self, timeout: float) -> tuple[int, str]:
        """(CLOCK_MONOTONIC ns, verdict) of the next first-status post."""
        return self.stamps.get(timeout=timeout)

    def close(self) -> None:
        self.server.shutdown()
        self.server.server_close()
