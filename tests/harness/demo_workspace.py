"""The local demo workspace (demo/) served on a desktop of its own, as the real workspace origin.

The desktop is moved into a private network (private_network.py) whose hosts file names the
workspace host and one other host, both 127.0.0.1, and whose trust bundle includes a throwaway
authority (tls_files.py). The server (demo/site_server.py) answers on 443 and 8443 over HTTPS
and on 80 over plain HTTP, and logs each request; requests() reads that log.
"""

from __future__ import annotations

import importlib.util
import json
import sys
import urllib.parse
from pathlib import Path

from polling import SessionError, poll
from private_network import enter_private_network
from process_groups import stop_group
from tls_files import make_tls_files

DEMO = Path(__file__).resolve().parents[2] / "demo"
WORKSPACE_HOST = "workspace.morvane.test"
WORKSPACE_ORIGIN = f"https://{WORKSPACE_HOST}"
# The server's setting for when the home page's demo callback falls due (demo/workspace_routes.py).
REMINDER_DELAY_VARIABLE = "MORVANE_DEMO_REMINDER_DELAY"


def _load_update_channel():
    found = importlib.util.spec_from_file_location("demo_update_channel", DEMO / "update_channel.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# The demo's update channel (demo/update_channel.py): its scenarios, paths and versions, read from
# the same module the server runs, so a test and the server never disagree on them.
UPDATE_CHANNEL = _load_update_channel()
# Another site that the demo links and redirects to. It resolves and is served too, so that a
# client sent there by mistake leaves a request in the log instead of a silent failure.
OTHER_HOST = "partner.morvane.test"


def header(request: dict, name: str) -> str | None:
    """A header of a logged request, by case-insensitive name."""
    return next((value for key, value in request["headers"] if key.lower() == name.lower()), None)


def _channel_kind(request: dict) -> str | None:
    path = request["path"].partition("?")[0]
    if path == UPDATE_CHANNEL.MANIFEST_PATH:
        return "manifest"
    if path == UPDATE_CHANNEL.MOVED_MANIFEST_PATH:
        return "moved manifest"
    if path.startswith(UPDATE_CHANNEL.INSTALLER_FOLDER):
        return "installer"
    return None


class DemoWorkspace:
    def __init__(self, desktop, extra_routes: tuple[Path, ...] = (), reminder_delay: int | None = None,
                 update_scenario: str | None = None):
        """Moves `desktop` into a private network and starts the server there.

        Only programs that are reached through socket files (the X server, the session bus) may
        have been started before; see private_network.py. `reminder_delay` is how many seconds
        after the home page first loads its demo callback falls due (a minute if not given);
        `update_scenario` is how the update channel answers (UPDATE_CHANNEL.SCENARIOS; no update
        if not given)."""
        self.tls = make_tls_files(desktop.root / "tls", [WORKSPACE_HOST, OTHER_HOST])
        enter_private_network(desktop, {WORKSPACE_HOST: "127.0.0.1", OTHER_HOST: "127.0.0.1"}, self.tls.bundle)
        self.request_log = desktop.logs / "workspace-requests.jsonl"
        routes = [DEMO / "workspace_routes.py", *extra_routes]
        # Only the server is told its settings; everything else keeps the desktop's environment.
        settings = {REMINDER_DELAY_VARIABLE: reminder_delay, UPDATE_CHANNEL.SCENARIO_VARIABLE: update_scenario}
        given = [f"{name}={value}" for name, value in settings.items() if value is not None]
        self._desktop = desktop
        self._argv = [*(["env", *given] if given else []), sys.executable, str(DEMO / "site_server.py"), "--site", str(DEMO / "workspace"),
                      "--cert", str(self.tls.server_cert), "--key", str(self.tls.server_key),
                      "--log", str(self.request_log), *[f"--routes={r}" for r in routes], "--ready-fd", "{fd}"]
        self._server = None
        self.start_again()

    def start_again(self) -> None:
        """Starts the server (again, after stop()), with the same settings and the same log."""
        self._server, said = self._desktop.spawn_reporting(self._argv, "workspace-server.log")
        if said != "ready":
            raise SessionError(f"the workspace server said {said!r}; {self._desktop.log_tail('workspace-server.log')}")

    def stop(self) -> None:
        """Stops the server: from now on its host refuses every connection."""
        if self._server is not None:
            stop_group(self._server)
            self._server = None

    def requests(self, path: str | None = None, host: str = WORKSPACE_HOST) -> list[dict]:
        """Requests answered so far, on every listener; with `path`, only those for it and `host`."""
        if not self.request_log.exists():
            return []
        seen = [json.loads(line) for line in self.request_log.read_text().splitlines()]
        if path is None:
            return seen
        return [r for r in seen if r["path"] == path and (header(r, "Host") or "").split(":")[0] == host]

    def wait_for_request(self, path: str, timeout: float = 30.0) -> dict:
        """The first request for `path` on the workspace host, once there is one."""
        return poll(f"a request for {path} on {WORKSPACE_HOST}", lambda: next(iter(self.requests(path)), None),
                    timeout, describe=lambda: f"requests so far: {self.summary()}")

    def reminder_pushes(self) -> list[dict]:
        """What the home page reported after each of its pushes to the program, in order:
        `result` ("accepted", or "refused: " and the program's message) and `rows`, the reminder
        keys ("id:due") it sent (demo/workspace/reminders.js)."""
        pushes = []
        for request in self.requests():
            path, _, query = request["path"].partition("?")
            if path != "/reminders/pushed" or (header(request, "Host") or "") != WORKSPACE_HOST:
                continue
            fields = urllib.parse.parse_qs(query, keep_blank_values=True)
            rows = fields.get("rows", [""])[0]
            pushes.append({"result": fields.get("result", [""])[0], "rows": rows.split(",") if rows else []})
        return pushes

    def update_requests(self) -> dict[str, list[dict]]:
        """The update channel's requests so far, on any host: the manifest, the manifest that the
        redirect names, and any installer."""
        kinds = {"manifest": [], "moved manifest": [], "installer": []}
        for request in self.requests():
            kind = _channel_kind(request)
            if kind is not None:
                kinds[kind].append(request)
        return kinds

    def page_requests(self) -> list[dict]:
        """Requests other than the update channel's, which the program makes at start-up by itself."""
        return [request for request in self.requests() if _channel_kind(request) is None]

    def summary(self) -> list[str]:
        return [f"{r['method']} {r['scheme']}://{header(r, 'Host')}{r['path']} -> {r['status']}"
                for r in self.requests()]
