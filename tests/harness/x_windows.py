"""Asking the X server about windows, and what a window manager or a keyboard would send.

There is no window manager under the private display, so what one would do (ask a window to
close, keep a key combination) is done here directly.
"""

from __future__ import annotations

import ctypes

from polling import SessionError
from xlib_calls import BAD_ACCESS, CLIENT_MESSAGE, ERRORS, P_MIN_SIZE, Event, SizeHints, WindowAttributes, xlib

# The title of the program's settings window.
WINDOW_TITLE = "Morvane Desktop"
_IS_VIEWABLE = 2


class XConnection:
    """One connection to a display; X errors during it are collected, not fatal."""

    def __init__(self, display_name: str):
        self.lib = xlib()
        self.display = self.lib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise SessionError(f"cannot open display {display_name}")
        ERRORS.clear()
        self.root = self.lib.XDefaultRootWindow(self.display)
        self._atoms: dict[bytes, int] = {}

    def close(self) -> None:
        self.lib.XCloseDisplay(self.display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def sync(self) -> list[int]:
        """Waits until the server has handled every request; the error codes since the last sync."""
        self.lib.XSync(self.display, 0)
        errors = list(ERRORS)
        ERRORS.clear()
        return errors

    def atom(self, name: bytes) -> int:
        # Each lookup is a round trip, and the benchmarks ask every few milliseconds.
        if name not in self._atoms:
            self._atoms[name] = self.lib.XInternAtom(self.display, name, 0)
        return self._atoms[name]

    def request_close(self, window: int) -> bool:
        """Sends what a window manager's close button sends (WM_DELETE_WINDOW); whether the server took it.

        (xdotool's windowkill and windowclose destroy the window instead of asking.)"""
        event = Event()
        event.client.type = CLIENT_MESSAGE
        event.client.send_event = 1
        event.client.window = window
        event.client.message_type = self.atom(b"WM_PROTOCOLS")
        event.client.format = 32
        event.client.data[0] = self.atom(b"WM_DELETE_WINDOW")
        event.client.data[1] = 0  # CurrentTime
        sent = self.lib.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        return bool(sent) and not self.sync()

    def attributes(self, window: int) -> WindowAttributes | None:
        """The window's attributes, or None once it is gone."""
        attributes = WindowAttributes()
        if not self.lib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) or self.sync():
            return None
        return attributes

    def min_size(self, window: int) -> tuple[int, int] | None:
        """The smallest size the window asks for in its WM_NORMAL_HINTS, if it asks for one."""
        hints, supplied = SizeHints(), ctypes.c_long()
        if not self.lib.XGetWMNormalHints(self.display, window, ctypes.byref(hints), ctypes.byref(supplied)):
            return None
        return (hints.min_width, hints.min_height) if hints.flags & P_MIN_SIZE else None

    def property_bytes(self, window: int, atom: int) -> bytes | None:
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = self.lib.XGetWindowProperty(self.display, window, atom, 0, 1024, 0, 0,
                                             ctypes.byref(actual_type), ctypes.byref(actual_format),
                                             ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data:
            return None
        # Xlib hands 32-bit items back as longs, whatever the size of a long.
        item = ctypes.sizeof(ctypes.c_long) if actual_format.value == 32 else actual_format.value // 8
        value = ctypes.string_at(data, count.value * item)
        self.lib.XFree(data)
        return value

    def top_level_windows(self) -> list[int]:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            self.lib.XFree(children)
        return windows

    def windows_of(self, pids: set[int]) -> list[tuple[int, str, bool]]:
        """(window, title, viewable) for each top-level window whose _NET_WM_PID is in `pids`."""
        net_wm_pid, wm_name = self.atom(b"_NET_WM_PID"), self.atom(b"WM_NAME")
        found = []
        for window in self.top_level_windows():
            pid = self.property_bytes(window, net_wm_pid)
            if pid is None or int.from_bytes(pid[:4], "little") not in pids:
                continue
            attributes = self.attributes(window)
            if attributes is None:
                continue
            title = (self.property_bytes(window, wm_name) or b"").decode(errors="replace")
            found.append((window, title, attributes.map_state == _IS_VIEWABLE))
        return found

    def held_by_another_client(self, keysym: int, modifiers: int) -> bool:
        """Whether some client already grabs this key combination on the root window.

        Tries the same passive grab itself: the server refuses it with BadAccess
        exactly when another client holds it."""
        keycode = self.lib.XKeysymToKeycode(self.display, keysym)
        self.lib.XGrabKey(self.display, keycode, modifiers, self.root, 0, 1, 1)  # asynchronous pointer and keyboard
        refused = self.sync()
        if not refused:
            self.lib.XUngrabKey(self.display, keycode, modifiers, self.root)
            self.sync()
        return BAD_ACCESS in refused
