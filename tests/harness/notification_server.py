"""A desktop notification service that shows nothing and writes down every request it gets.

  notification_server.py --log FILE [--ready-fd N] [--answer-after SECONDS]

Owns org.freedesktop.Notifications on the session bus (DBUS_SESSION_BUS_ADDRESS) and answers
the four methods of the freedesktop notification interface: Notify, GetCapabilities,
GetServerInformation and CloseNotification. Each Notify and CloseNotification call is appended
to the log as one JSON object per line, with every argument as received and the caller's bus
name and process id, and flushed before the call is answered, so whoever reads the log after the
caller got its answer finds the call there. Writes "ready" and a newline to N once the name is
owned. With --answer-after, each Notify is written down when it arrives but answered only that
many seconds later, as a busy or hung service would. When a file named as the log with ".click"
added appears, it does what a service does when the user clicks the notification it showed last:
it takes the file's text as the activation token to give (none when empty) and removes the file,
sends ActivationToken with the token, then ActionInvoked with the action "default", and writes the
click down. Ends on SIGTERM.

Needs Debian's python3-dbus and python3-gi; notification_recorder.py starts it for a desktop.
"""

from __future__ import annotations

import argparse
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = NAME
# The reason code NotificationClosed gives for a notification closed by CloseNotification.
CLOSED_BY_CALL = 3


def plain(value):
    """A D-Bus value as JSON can hold it: numbers, text, lists and objects."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32, dbus.Int64,
                          dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature, str)):
        return str(value)
    if isinstance(value, (dbus.ByteArray, bytes)):
        return list(bytes(value))
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    return repr(value)


class Recorder(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, log_path: str, answer_after: float | None = None):
        super().__init__(bus, PATH)
        self._answer_after = answer_after
        self._bus = bus
        self._log = open(log_path, "a", encoding="utf-8")
        self._last_id = 0
        self._open: set[int] = set()

    def _caller_pid(self, sender: str) -> int | None:
        try:
            return int(self._bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                       .GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus"))
        except dbus.exceptions.DBusException:
            return None

    def _write(self, entry: dict) -> None:
        self._log.write(json.dumps(entry) + "\n")
        self._log.flush()

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "fail"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
               sender=None, reply=None, fail=None):
        # A replacement keeps the id it replaces, as a real service's would.
        if replaces_id and int(replaces_id) in self._open:
            number = int(replaces_id)
        else:
            self._last_id += 1
            number = self._last_id
        self._open.add(number)
        self._write({
            "method": "Notify", "id": number, "sender": str(sender), "sender_pid": self._caller_pid(sender),
            "app_name": plain(app_name), "replaces_id": plain(replaces_id), "app_icon": plain(app_icon),
            "summary": plain(summary), "body": plain(body), "actions": plain(actions),
            "hints": plain(hints), "expire_timeout": plain(expire_timeout),
        })
        if self._answer_after is None:
            reply(dbus.UInt32(number))
        else:
            GLib.timeout_add(int(self._answer_after * 1000), lambda: reply(dbus.UInt32(number)) and False)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="", sender_keyword="sender")
    def CloseNotification(self, number, sender=None):
        self._write({"method": "CloseNotification", "id": int(number), "sender": str(sender)})
        if int(number) in self._open:
            self._open.discard(int(number))
            self.NotificationClosed(number, dbus.UInt32(CLOSED_BY_CALL))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("Morvane notification recorder", "Morvane tests", "1.0", "1.2")

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, number, reason):
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, number, action_key):
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActivationToken(self, number, token):
        pass

    def click_last(self, click_path: str) -> bool:
        """The user clicks the notification shown last, when the click file asks for it."""
        if not os.path.exists(click_path):
            return True
        with open(click_path, encoding="utf-8") as asked:
            token = asked.read().strip()
        os.unlink(click_path)
        if self._last_id:
            if token:
                self.ActivationToken(dbus.UInt32(self._last_id), token)
            self.ActionInvoked(dbus.UInt32(self._last_id), "default")
        self._write({"method": "click", "id": self._last_id, "token": token})
        return True


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-fd", type=int)
    parser.add_argument("--answer-after", type=float)
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    recorder = Recorder(bus, args.log, args.answer_after)
    # Refused rather than queued when another service has the name: the caller would otherwise
    # wait for a name it never gets, and the test would read an empty log.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    if args.ready_fd is not None:
        os.write(args.ready_fd, b"ready\n")
        os.close(args.ready_fd)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    GLib.timeout_add(100, recorder.click_last, args.log + ".click")
    loop.run()
    del name, recorder
    return 0


if __name__ == "__main__":
    sys.exit(main())
