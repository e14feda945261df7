"""What a person does with a window under a bare X server: look, close, type.

Window state is read straight from the X server (Xlib through ctypes), so the
tests need no x11-utils; input and screenshots go through xdotool and
ImageMagick's import.
"""

from __future__ import annotations

import ctypes
import ctypes.util

from session import Session, SessionError, poll

WINDOW_TITLE = "Morvane Desktop"

_CLIENT_MESSAGE = 33
_BAD_ACCESS = 10
_MAP_STATES = {0: "IsUnMapped", 1: "IsUnviewable", 2: "IsViewable"}
_P_MIN_SIZE = 1 << 4
_CONTROL_MASK, _SHIFT_MASK = 1 << 2, 1 << 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    # XEvent is padded to 24 longs; XSendEvent copies that many bytes.
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _ErrorEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("resourceid", ctypes.c_ulong),
        ("serial", ctypes.c_ulong),
        ("error_code", ctypes.c_ubyte),
        ("request_code", ctypes.c_ubyte),
        ("minor_code", ctypes.c_ubyte),
    ]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class _SizeHints(ctypes.Structure):
    _fields_ = [
        ("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
        ("max_width", ctypes.c_int), ("max_height", ctypes.c_int),
        ("width_inc", ctypes.c_int), ("height_inc", ctypes.c_int),
        ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
        ("base_width", ctypes.c_int), ("base_height", ctypes.c_int), ("win_gravity", ctypes.c_int),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_ErrorEvent))
_LIB = None
_ERRORS: list[int] = []


def _record_error(_display, event):
    # The default handler would end the whole test process on any X error.
    _ERRORS.append(event.contents.error_code)
    return 0


_HANDLER = _ERROR_HANDLER(_record_error)


def _xlib():
    global _LIB
    if _LIB is not None:
        return _LIB
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    c_void_p, c_ulong, c_int = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    lib.XOpenDisplay.restype = c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = c_ulong
    lib.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
    lib.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    lib.XSync.argtypes = [c_void_p, c_int]
    lib.XCloseDisplay.argtypes = [c_void_p]
    lib.XDefaultRootWindow.restype = c_ulong
    lib.XDefaultRootWindow.argtypes = [c_void_p]
    lib.XKeysymToKeycode.restype = ctypes.c_ubyte
    lib.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
    lib.XGrabKey.argtypes = [c_void_p, c_int, ctypes.c_uint, c_ulong, c_int, c_int, c_int]
    lib.XUngrabKey.argtypes = [c_void_p, c_int, ctypes.c_uint, c_ulong]
    lib.XGetWindowAttributes.argtypes = [c_void_p, c_ulong, ctypes.POINTER(_WindowAttributes)]
    lib.XGetWMNormalHints.argtypes = [c_void_p, c_ulong, ctypes.POINTER(_SizeHints), ctypes.POINTER(ctypes.c_long)]
    lib.XSetErrorHandler.restype = c_void_p
    lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
    lib.XSetErrorHandler(_HANDLER)
    _LIB = lib
    return lib


class _Connection:
    """One short-lived X connection; X errors during it are collected, not fatal."""

    def __init__(self, session: Session):
        self.lib = _xlib()
        self.display = self.lib.XOpenDisplay(session.display.encode())
        if not self.display:
            raise SessionError(f"cannot open display {session.display}")
        _ERRORS.clear()

    def sync(self) -> list[int]:
        self.lib.XSync(self.display, 0)
        return list(_ERRORS)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.lib.XCloseDisplay(self.display)
        return False


def request_close(session: Session, window: int) -> None:
    """Asks the window to close the way a window manager's close button does.

    There is no window manager under Xvfb, so the WM_DELETE_WINDOW client
    message that one would send is sent here directly.  (xdotool's
    windowkill and windowclose destroy the window instead of asking.)
    """
    with _Connection(session) as x:
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.send_event = 1
        event.client.window = window
        event.client.message_type = x.lib.XInternAtom(x.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x.lib.XInternAtom(x.display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not x.lib.XSendEvent(x.display, window, 0, 0, ctypes.byref(event)) or x.sync():
            raise SessionError(f"the X server refused the close request for window {window}")


def find_window(session: Session, timeout: float = 30.0) -> int:
    """The program's settings window (mapped or not), by title and process."""
    def probe():
        session.assert_running()
        # --all: xdotool otherwise matches windows meeting any one condition.
        result = session.run_tool(["xdotool", "search", "--all", "--pid", str(session.app.pid), "--name",
                                   f"^{WINDOW_TITLE}$"], check=False)
        ids = [int(line) for line in result.stdout.split()]
        return ids[0] if len(ids) == 1 else None
    return poll(f"one window titled {WINDOW_TITLE!r}", probe, timeout,
                describe=lambda: session.log_tail())


def window_info(session: Session, window: int) -> dict:
    with _Connection(session) as x:
        attributes = _WindowAttributes()
        status = x.lib.XGetWindowAttributes(x.display, window, ctypes.byref(attributes))
        if not status or x.sync():
            raise SessionError(f"window {window} is gone")
        hints, supplied = _SizeHints(), ctypes.c_long()
        has_hints = x.lib.XGetWMNormalHints(x.display, window, ctypes.byref(hints), ctypes.byref(supplied))
    minimum = (hints.min_width, hints.min_height) if has_hints and hints.flags & _P_MIN_SIZE else None
    return {"width": attributes.width, "height": attributes.height,
            "map_state": _MAP_STATES.get(attributes.map_state), "min_size": minimum}


def is_viewable(session: Session, window: int) -> bool:
    return window_info(session, window)["map_state"] == "IsViewable"


def wait_viewable(session: Session, window: int, viewable: bool, why: str, timeout: float = 30.0) -> None:
    def probe():
        session.assert_running()
        return is_viewable(session, window) == viewable
    state = "shown" if viewable else "hidden"
    poll(f"the window to be {state} ({why})", probe, timeout,
         describe=lambda: f"map state {window_info(session, window)['map_state']}; {session.log_tail()}")


def focused_window(session: Session) -> int | None:
    result = session.run_tool(["xdotool", "getwindowfocus", "-f"], check=False)
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip().isdigit() else None


def wait_shown_and_focused(session: Session, window: int, why: str, timeout: float = 30.0) -> None:
    """Waits until the window is mapped and holds the keyboard focus."""
    def probe():
        session.assert_running()
        return is_viewable(session, window) and focused_window(session) == window
    poll(f"the window to be shown and focused ({why})", probe, timeout,
         describe=lambda: (f"map state {window_info(session, window)['map_state']}, "
                           f"focus on {focused_window(session)}; {session.log_tail()}"))


def close_and_wait_hidden(session: Session, window: int) -> None:
    request_close(session, window)
    wait_viewable(session, window, False, "after a close request")


def press_keys(session: Session, keys: str) -> None:
    # Goes through the X server's input path (XTEST), so passive grabs on the
    # root window see it exactly as they would see a real keyboard.
    session.run_tool(["xdotool", "key", "--clearmodifiers", keys])


def screenshot(session: Session, path, window: int | None = None) -> None:
    target = str(window) if window is not None else "root"
    session.run_tool(["import", "-window", target, str(path)], timeout=60)


def combination_held_by_another_client(session: Session, keysym: int, modifiers: int) -> bool:
    """Whether some client already grabs this key combination on the root window.

    Tries the same passive grab itself: the server refuses it with BadAccess
    exactly when another client holds it.  Used to tell a shortcut that was
    never registered from one that is registered but does nothing.
    """
    with _Connection(session) as x:
        root = x.lib.XDefaultRootWindow(x.display)
        keycode = x.lib.XKeysymToKeycode(x.display, keysym)
        x.lib.XGrabKey(x.display, keycode, modifiers, root, 0, 1, 1)  # asynchronous pointer and keyboard
        refused = x.sync()
        if not refused:
            x.lib.XUngrabKey(x.display, keycode, modifiers, root)
            x.sync()
    return _BAD_ACCESS in refused


def ctrl_shift_d_held(session: Session) -> bool:
    return combination_held_by_another_client(session, ord("d"), _CONTROL_MASK | _SHIFT_MASK)
