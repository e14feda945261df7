"""What a person does with a window under a bare X server: look, close, type."""

from __future__ import annotations

import ctypes
import ctypes.util
import re

from session import Session, SessionError, poll

WINDOW_TITLE = "Morvane Desktop"
_CLIENT_MESSAGE = 33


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


def _xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    lib = ctypes.CDLL(name)
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


def request_close(session: Session, window: int) -> None:
    """Asks the window to close the way a window manager's close button does.

    There is no window manager under Xvfb, so the WM_DELETE_WINDOW client
    message that one would send is sent here directly.  (xdotool's
    windowkill/windowclose destroy the window instead of asking.)
    """
    lib = _xlib()
    display = lib.XOpenDisplay(session.display.encode())
    if not display:
        raise SessionError(f"cannot open display {session.display}")
    try:
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.send_event = 1
        event.client.window = window
        event.client.message_type = lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not lib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise SessionError("XSendEvent refused the close request")
        lib.XSync(display, 0)
    finally:
        lib.XCloseDisplay(display)


def find_window(session: Session, timeout: float = 30.0) -> int:
    """The program's settings window (mapped or not), by title and process."""
    def probe():
        session.assert_running()
        result = session.run_tool(["xdotool", "search", "--all", "--pid", str(session.app.pid), "--name",
                                   f"^{WINDOW_TITLE}$"], check=False)
        ids = [int(line) for line in result.stdout.split()]
        return ids[0] if len(ids) == 1 else None
    return poll(f"one window titled {WINDOW_TITLE!r}", probe, timeout,
                describe=lambda: session.log_tail())


def window_info(session: Session, window: int) -> dict:
    text = session.run_tool(["xwininfo", "-id", str(window)]).stdout
    info = {}
    for key in ("Width", "Height", "Absolute upper-left X", "Absolute upper-left Y"):
        match = re.search(rf"^\s*{re.escape(key)}:\s*(-?\d+)", text, re.M)
        info[key] = int(match.group(1)) if match else None
    match = re.search(r"Map State:\s*(\w+)", text)
    info["map_state"] = match.group(1) if match else None
    return info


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


def press_keys(session: Session, keys: str) -> None:
    # Goes through the X server's input path (XTEST), so passive grabs on the
    # root window see it exactly as they would see a real keyboard.
    session.run_tool(["xdotool", "key", "--clearmodifiers", keys])


def screenshot(session: Session, path, window: int | None = None) -> None:
    target = str(window) if window is not None else "root"
    session.run_tool(["import", "-window", target, str(path)], timeout=60)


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


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_BAD_ACCESS = 10
_CONTROL_MASK, _SHIFT_MASK = 1 << 2, 1 << 0


def combination_held_by_another_client(session: Session, keysym: int, modifiers: int) -> bool:
    """Whether some client already grabs this key combination on the root window.

    Tries the same passive grab itself: the server refuses it with BadAccess
    exactly when another client holds it.  Used to tell a shortcut that was
    never registered from one that is registered but does nothing.
    """
    lib = _xlib()
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XKeysymToKeycode.restype = ctypes.c_ubyte
    lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_int]
    lib.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
    lib.XSetErrorHandler.restype = ctypes.c_void_p
    lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    refused = []

    def on_error(_display, event):
        # XErrorEvent: int type; Display*; XID resourceid; unsigned long serial; uchar error_code
        code = ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte))[
            ctypes.sizeof(ctypes.c_int) + 4 + 2 * ctypes.sizeof(ctypes.c_void_p) + ctypes.sizeof(ctypes.c_ulong)]
        refused.append(code)
        return 0

    handler = _ERROR_HANDLER(on_error)
    display = lib.XOpenDisplay(session.display.encode())
    if not display:
        raise SessionError(f"cannot open display {session.display}")
    previous = lib.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
    try:
        root = lib.XDefaultRootWindow(display)
        keycode = lib.XKeysymToKeycode(display, keysym)
        lib.XGrabKey(display, keycode, modifiers, root, 0, 1, 1)  # GrabModeAsync for both
        lib.XSync(display, 0)
        if not refused:
            lib.XUngrabKey(display, keycode, modifiers, root)
            lib.XSync(display, 0)
    finally:
        lib.XCloseDisplay(display)
        lib.XSetErrorHandler(previous)
    return _BAD_ACCESS in refused


def ctrl_shift_d_held(session: Session) -> bool:
    return combination_held_by_another_client(session, ord("d"), _CONTROL_MASK | _SHIFT_MASK)
