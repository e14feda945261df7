"""A private desktop session for one end-to-end test.

Every test gets its own X server, its own D-Bus session bus (with the
accessibility bus activated on demand), fresh XDG folders and, optionally, a
stand-in for a panel's tray host.  Everything started here is torn down by
`close()`, including WebKit's helper processes, which outlive a killed parent.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import harness_path  # noqa: F401
from demo_workspace import UPDATE_CHANNEL, DemoWorkspace
from notification_recorder import NotificationRecorder
from polling import SessionError, poll  # noqa: F401  (the tests take both from here)
from private_desktop import PrivateDesktop
from process_tags import become_subreaper
from url_recorder import UrlRecorder

HERE = Path(__file__).resolve().parent
PYTHON = sys.executable


class Session(PrivateDesktop):
    """One virtual display, one session bus and one copy of the program.

    With `workspace`, the program, the tray host and every tool run in a private network with
    the demo workspace served as the workspace origin (see tests/harness/demo_workspace.py);
    `reminder_delay` tells its server when the home page's demo callback falls due, and
    `update_scenario` how its update channel answers (demo/update_channel.py), and
    `workspace_routes` adds routes files of its own (demo/site_server.py --routes). The channel's
    stand-in installer, started by the program, writes its arguments to `installer_record`. With
    `notifications`, desktop notifications land in `notifications`, a recording service (see
    tests/harness/notification_recorder.py); without, none is on the bus until
    `start_notification_service()`. Either way, links the program hands to the desktop land in
    `handed_urls`, not a browser."""

    def __init__(self, program: str, name: str, tray_host: bool = True, extra_env: dict | None = None,
                 window_manager: bool = False, workspace: bool = False, notifications: bool = False,
                 reminder_delay: int | None = None, update_scenario: str | None = None,
                 workspace_routes: tuple[Path, ...] = (), screen: str | None = None):
        self.program = str(Path(program).resolve())
        if not os.access(self.program, os.X_OK):
            raise SessionError(f"program not found or not executable: {self.program}")
        super().__init__("me2e-")
        self.name = name
        (self.root / "test-name").write_text(name)
        self.installer_record = self.root / "installer-record"
        self.app: subprocess.Popen | None = None
        self.workspace: DemoWorkspace | None = None
        self.notifications: NotificationRecorder | None = None
        self._set_up_env(extra_env or {})
        self.handed_urls = UrlRecorder(self)
        become_subreaper()
        try:
            # The display and the bus start outside the private network (see private_network.py);
            # everything after them runs inside it.
            if screen is None:
                self.start_display()
            else:
                self.start_display(screen)
            self.start_bus()
            if workspace:
                self.workspace = DemoWorkspace(self, extra_routes=workspace_routes,
                                               reminder_delay=reminder_delay,
                                               update_scenario=update_scenario)
            if tray_host:
                self._start_tray_host()
            if window_manager:
                self._start_window_manager()
            if notifications:
                self.start_notification_service()
        except BaseException:
            self.close()
            raise

    # ---- set-up -----------------------------------------------------------

    def _set_up_env(self, extra: dict) -> None:
        for variable in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            self.make_folder(variable)
        self.env["GDK_BACKEND"] = "x11"
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.env["LANG"] = self.env.get("LANG") or "C.UTF-8"
        # The program hands its environment to an installer it starts; the demo channel's
        # stand-in installer records its arguments here and does nothing else.
        self.env[UPDATE_CHANNEL.RECORD_VARIABLE] = str(self.installer_record)
        self.env.update(extra)

    @property
    def config_dir(self) -> Path:
        return Path(self.env["XDG_CONFIG_HOME"]) / "app.morvane.desktop"

    def _start_tray_host(self) -> None:
        watcher = self.spawn([PYTHON, str(HERE / "sni_watcher.py")], "sni_watcher.log", stdout=subprocess.PIPE)
        line = watcher.stdout.readline().decode().strip()
        watcher.stdout.close()
        if line != "ready":
            raise SessionError(f"tray host did not start: {line!r} {self.log_tail('sni_watcher.log')}")

    def _start_window_manager(self) -> None:
        manager = self.spawn([PYTHON, str(HERE / "window_manager.py")], "window_manager.log", stdout=subprocess.PIPE)
        line = manager.stdout.readline().decode().strip()
        manager.stdout.close()
        if line != "ready":
            raise SessionError(f"window manager did not start: {line!r} {self.log_tail('window_manager.log')}")

    def start_notification_service(self, answer_after: float | None = None) -> NotificationRecorder:
        """Puts the recording notification service on the bus, now; the program may be running.
        With `answer_after`, the service answers each request only that many seconds later."""
        if self.notifications is not None:
            raise SessionError("the notification service is already running")
        self.notifications = NotificationRecorder(self, answer_after)
        return self.notifications

    # ---- the program ------------------------------------------------------

    def launch(self, *args: str) -> subprocess.Popen:
        """Starts the program as a person would, in its own process group."""
        self.app = self.spawn([self.program, *args], "program.log")
        return self.app

    def launch_again(self, *args: str, timeout: float = 60.0) -> int:
        """Starts a second copy and returns its exit status once it has ended."""
        second = self.spawn([self.program, *args], "second-launch.log")
        try:
            return second.wait(timeout)
        except subprocess.TimeoutExpired:
            raise SessionError(f"a second launch was still running after {timeout:.0f} s; "
                               f"{self.log_tail('second-launch.log')}") from None

    def wait_exited(self, timeout: float = 30.0) -> int:
        """The program's exit status, once it has ended by itself."""
        if self.app is None:
            raise SessionError("the program was never launched")
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise SessionError(f"the program was still running after {timeout:.0f} s; {self.log_tail()}") from None

    def installer_arguments(self) -> list[str] | None:
        """The arguments the stand-in installer recorded, one per line; None if it never ran."""
        if not self.installer_record.exists():
            return None
        return self.installer_record.read_text().splitlines()

    def assert_running(self) -> None:
        if self.app is None:
            raise SessionError("the program was never launched")
        if self.app.poll() is not None:
            raise SessionError(f"the program exited with status {self.app.returncode}; {self.log_tail('program.log')}")

    def log_tail(self, log_name: str = "program.log", lines: int = 25) -> str:
        return super().log_tail(log_name, lines)

    def run_tool(self, argv, timeout: float = 30.0, check: bool = True) -> subprocess.CompletedProcess:
        result = subprocess.run(self.command(argv), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise SessionError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def probe_page(self, *args: str, timeout: float = 60.0):
        """Runs the accessibility probe in a fresh process (see atspi_probe.py) and returns its JSON."""
        # A walk can trip over an object that vanished while the page
        # changed; that is worth one more look, a repeated failure is not.
        for _attempt in range(2):
            result = subprocess.run(self.command([PYTHON, str(HERE / "atspi_probe.py"), *args]), env=self.env,
                                    capture_output=True, text=True, timeout=timeout)
            if result.returncode == 0:
                return json.loads(result.stdout)
            if args and args[0] == "act":
                break  # an action may have happened; repeating it could undo it
        raise SessionError(f"accessibility probe {' '.join(args)} failed: {result.stderr.strip()[-2000:]}")

    # ---- teardown ---------------------------------------------------------

    def close(self) -> None:
        """Stops everything this session started and waits until it is gone."""
        # The program first, so it never sees its display or bus vanish first.
        super().close(first=(self.app,), keep_folder=os.environ.get("MORVANE_E2E_KEEP") == "1")
