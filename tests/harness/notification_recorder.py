"""A desktop's notification service that only writes down what it is asked to show.

`NotificationRecorder(desktop)` starts notification_server.py on the desktop's session bus as
org.freedesktop.Notifications, so a program that raises a desktop notification over D-Bus raises
it here: nothing reaches a screen, and a test reads each request with every argument as sent.
It can be started at any point after the bus, including after the program, as a notification
service that appears late would be; the desktop's close() ends it with everything else.
"""

from __future__ import annotations

import json
from pathlib import Path

from polling import SessionError, poll

SERVER = Path(__file__).resolve().parent / "notification_server.py"
# The server needs the D-Bus bindings, which are Debian packages: only the system interpreter has
# them, whichever one runs the harness.
PYTHON = "/usr/bin/python3"
# The arguments of org.freedesktop.Notifications.Notify, in order.
NOTIFY_INTERFACE = "org.freedesktop.Notifications"
NOTIFY_ARGUMENTS = ("app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints",
                    "expire_timeout")


class NotificationRecorder:
    def __init__(self, desktop, answer_after: float | None = None):
        """Starts the service on `desktop`'s bus and returns once it owns the name. With
        `answer_after`, it answers each Notify that many seconds after writing it down."""
        if not desktop.bus_address:
            raise SessionError("a notification service needs the desktop's session bus; start it first")
        self._desktop = desktop
        self.log = desktop.logs / "notifications.jsonl"
        self.log.touch()
        slow = [] if answer_after is None else ["--answer-after", str(answer_after)]
        _, said = desktop.spawn_reporting(
            [PYTHON, str(SERVER), "--log", str(self.log), "--ready-fd", "{fd}", *slow],
            "notification-server.log")
        if said != "ready":
            raise SessionError(f"the notification service said {said!r}; "
                               f"{desktop.log_tail('notification-server.log')}")

    def click(self, activation_token: str = "") -> None:
        """The user clicks the notification shown last; the service reports it with
        `activation_token` as the leave to raise a window (none when empty). Returns once the
        service has sent its signals."""
        clicks = len(self.clicks())
        asking = Path(f"{self.log}.click.new")
        asking.write_text(activation_token, encoding="utf-8")
        asking.rename(f"{self.log}.click")  # whole, or not there
        poll("the notification service to report the click", lambda: len(self.clicks()) > clicks,
             timeout=30, describe=lambda: self._desktop.log_tail("notification-server.log"))

    def clicks(self) -> list[dict]:
        """Each click the service reported."""
        return [call for call in self.calls() if call["method"] == "click"]

    def calls(self) -> list[dict]:
        """Every call recorded so far, in order (Notify and CloseNotification, and the clicks)."""
        return [json.loads(line) for line in self.log.read_text().splitlines()]

    def notifications(self) -> list[dict]:
        """Each Notify request so far: its arguments by name, plus `sender` and `sender_pid`."""
        return [call for call in self.calls() if call["method"] == "Notify"]

    def wait_for(self, count: int, timeout: float = 30.0) -> list[dict]:
        """The Notify requests, once there are at least `count`."""
        def enough():
            shown = self.notifications()
            return shown if len(shown) >= count else None
        return poll(f"{count} notification(s)", enough, timeout, interval=0.5,
                    describe=lambda: f"recorded: {self.notifications()}; "
                                     f"{self._desktop.log_tail('notification-server.log')}")


class NotifyCallWatcher:
    """Every call to the notification service on the desktop's bus, answered or not, as
    `dbus-monitor` sees it.

    The recorder sees only calls that reach it; this also sees a call made while no service owns
    the name, which the bus itself refuses. A program that shows notifications through libnotify
    asks the service's information (GetServerInformation) before its first Notify, and asks again
    at each try while no service answers; both count."""

    MATCH = f"type='method_call',interface='{NOTIFY_INTERFACE}'"

    def __init__(self, desktop):
        if not desktop.bus_address:
            raise SessionError("watching the bus needs the desktop's session bus; start it first")
        self._desktop = desktop
        self.log = desktop.logs / "notify-calls.log"
        desktop.spawn(["dbus-monitor", "--session", self.MATCH], self.log.name)
        # Becoming a monitor costs the connection its unique name, which the bus announces to it
        # first: once that line is written, no later call goes unseen.
        poll("dbus-monitor to watch the bus", lambda: "member=NameLost" in self._text(), timeout=30,
             describe=lambda: desktop.log_tail(self.log.name))

    def _text(self) -> str:
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def count(self) -> int:
        """How many calls to the notification service went over the bus so far."""
        return sum(1 for line in self._text().splitlines()
                   if line.startswith("method call") and f"interface={NOTIFY_INTERFACE};" in line)
