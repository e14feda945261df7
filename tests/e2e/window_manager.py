"""A stand-in window manager, with just enough of it to minimise a window and give it back.

The private display has no window manager, and without one "minimised" does not exist. This one
behaves like the many reparenting managers that put each window in a frame and minimise it by
hiding the frame: the window itself stays mapped inside, so mapping it again changes nothing.
A minimised window comes back only when its program asks the EWMH way (removing
_NET_WM_STATE_HIDDEN from its _NET_WM_STATE); the manager then shows the frame and gives the
window the keyboard focus, as managers do on restore. It announces _NET_WM_STATE and
_NET_WM_STATE_HIDDEN, and not _NET_ACTIVE_WINDOW. A person minimises through it with
`xdotool windowminimize`, which sends the ICCCM request (WM_CHANGE_STATE, IconicState).

Run on the test's display before the program starts; prints "ready" once it manages the display.
"""

from __future__ import annotations

import ctypes
import sys

import harness_path  # noqa: F401
from xlib_calls import BAD_ACCESS, CLIENT_MESSAGE, ERRORS, ClientMessage, WindowAttributes, xlib

DESTROY_NOTIFY, UNMAP_NOTIFY, MAP_REQUEST, CONFIGURE_REQUEST = 17, 18, 20, 23
SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 1 << 19, 1 << 20
CW_POSITION, CW_STACK_MODE = (1 << 0) | (1 << 1), 1 << 6
NORMAL_STATE, ICONIC_STATE = 1, 3
PROP_MODE_REPLACE = 0
XA_ATOM, XA_WINDOW = 4, 33
REVERT_TO_PARENT, CURRENT_TIME = 2, 0
STATE_REMOVE, STATE_ADD, STATE_TOGGLE = 0, 1, 2

ulong, c_int = ctypes.c_ulong, ctypes.c_int


class Header(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", ulong), ("send_event", c_int), ("display", ctypes.c_void_p)]


class MapRequest(ctypes.Structure):
    _fields_ = [*Header._fields_, ("parent", ulong), ("window", ulong)]


class Unmap(ctypes.Structure):
    _fields_ = [*Header._fields_, ("event", ulong), ("window", ulong), ("from_configure", c_int)]


class Destroy(ctypes.Structure):
    _fields_ = [*Header._fields_, ("event", ulong), ("window", ulong)]


class ConfigureRequest(ctypes.Structure):
    _fields_ = [*Header._fields_, ("parent", ulong), ("window", ulong), ("x", c_int), ("y", c_int),
                ("width", c_int), ("height", c_int), ("border_width", c_int), ("above", ulong),
                ("detail", c_int), ("value_mask", ulong)]


class WindowChanges(ctypes.Structure):
    _fields_ = [("x", c_int), ("y", c_int), ("width", c_int), ("height", c_int),
                ("border_width", c_int), ("sibling", ulong), ("stack_mode", c_int)]


class AnyEvent(ctypes.Union):
    _fields_ = [("header", Header), ("map_request", MapRequest), ("unmap", Unmap), ("destroy", Destroy),
                ("configure_request", ConfigureRequest), ("client", ClientMessage),
                ("pad", ctypes.c_long * 24)]


def declare(lib) -> None:
    p = ctypes.c_void_p
    signatures = {
        "XSelectInput": (c_int, [p, ulong, ctypes.c_long]),
        "XNextEvent": (c_int, [p, ctypes.POINTER(AnyEvent)]),
        "XCreateSimpleWindow": (ulong, [p, ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ulong, ulong]),
        "XReparentWindow": (c_int, [p, ulong, ulong, c_int, c_int]),
        "XMapWindow": (c_int, [p, ulong]),
        "XUnmapWindow": (c_int, [p, ulong]),
        "XDestroyWindow": (c_int, [p, ulong]),
        "XAddToSaveSet": (c_int, [p, ulong]),
        "XRemoveFromSaveSet": (c_int, [p, ulong]),
        "XConfigureWindow": (c_int, [p, ulong, ctypes.c_uint, ctypes.POINTER(WindowChanges)]),
        "XResizeWindow": (c_int, [p, ulong, ctypes.c_uint, ctypes.c_uint]),
        "XRaiseWindow": (c_int, [p, ulong]),
        "XSetInputFocus": (c_int, [p, ulong, c_int, ulong]),
        "XChangeProperty": (c_int, [p, ulong, ulong, ulong, c_int, c_int, ctypes.c_void_p, c_int]),
        "XFlush": (c_int, [p]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments


class WindowManager:
    def __init__(self):
        self.lib = xlib()
        declare(self.lib)
        self.display = self.lib.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("cannot open the display")
        self.root = self.lib.XDefaultRootWindow(self.display)
        self.frames: dict[int, int] = {}  # window -> its frame
        self.minimised: set[int] = set()
        atom = lambda name: self.lib.XInternAtom(self.display, name, 0)  # noqa: E731
        self.wm_state, self.wm_change_state = atom(b"WM_STATE"), atom(b"WM_CHANGE_STATE")
        self.net_wm_state, self.hidden = atom(b"_NET_WM_STATE"), atom(b"_NET_WM_STATE_HIDDEN")
        self.supported, self.check = atom(b"_NET_SUPPORTED"), atom(b"_NET_SUPPORTING_WM_CHECK")

    def take_over(self) -> None:
        ERRORS.clear()
        self.lib.XSelectInput(self.display, self.root, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
        self.lib.XSync(self.display, 0)
        if BAD_ACCESS in ERRORS:
            raise SystemExit("another window manager runs on this display")
        check = self.lib.XCreateSimpleWindow(self.display, self.root, -10, -10, 1, 1, 0, 0, 0)
        for window in (self.root, check):
            self.set_longs(window, self.check, XA_WINDOW, [check])
        self.set_longs(self.root, self.supported, XA_ATOM, [self.net_wm_state, self.hidden, self.check])
        self.lib.XSync(self.display, 0)

    def set_longs(self, window: int, prop: int, kind: int, values: list[int]) -> None:
        data = (ctypes.c_long * max(len(values), 1))(*values)
        self.lib.XChangeProperty(self.display, window, prop, kind, 32, PROP_MODE_REPLACE, data, len(values))

    def set_state(self, window: int, minimised: bool) -> None:
        self.set_longs(window, self.wm_state, self.wm_state, [ICONIC_STATE if minimised else NORMAL_STATE, 0])
        self.set_longs(window, self.net_wm_state, XA_ATOM, [self.hidden] if minimised else [])

    # ---- what the manager does -------------------------------------------

    def manage(self, window: int) -> None:
        if window not in self.frames:
            attributes = self._attributes(window)
            if attributes is None:
                return
            frame = self.lib.XCreateSimpleWindow(self.display, self.root, attributes.x, attributes.y,
                                                 max(attributes.width, 1), max(attributes.height, 1), 0, 0, 0)
            self.lib.XSelectInput(self.display, frame, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
            self.lib.XAddToSaveSet(self.display, window)
            self.lib.XReparentWindow(self.display, window, frame, 0, 0)
            self.frames[window] = frame
        self.minimised.discard(window)
        self.lib.XMapWindow(self.display, window)
        self.lib.XMapWindow(self.display, self.frames[window])
        self.set_state(window, False)
        self.lib.XSetInputFocus(self.display, window, REVERT_TO_PARENT, CURRENT_TIME)

    def forget(self, window: int, destroyed: bool) -> None:
        frame = self.frames.pop(window, None)
        if frame is None:
            return
        self.minimised.discard(window)
        if not destroyed:
            # Withdrawn by its program: back to the root, as it was before it was managed.
            self.lib.XReparentWindow(self.display, window, self.root, 0, 0)
            self.lib.XRemoveFromSaveSet(self.display, window)
        self.lib.XDestroyWindow(self.display, frame)

    def minimise(self, window: int) -> None:
        if window in self.frames and window not in self.minimised:
            self.minimised.add(window)
            self.lib.XUnmapWindow(self.display, self.frames[window])
            self.set_state(window, True)

    def restore(self, window: int) -> None:
        if window in self.minimised:
            self.manage(window)

    def configure(self, request: ConfigureRequest) -> None:
        changes = WindowChanges(request.x, request.y, request.width, request.height,
                                request.border_width, request.above, request.detail)
        mask = request.value_mask
        frame = self.frames.get(request.window)
        if frame is not None:
            # The frame stands where the window is placed and stacked; inside it the window stays put.
            if mask & CW_STACK_MODE:
                self.lib.XRaiseWindow(self.display, frame)
            mask &= ~(CW_STACK_MODE | CW_POSITION)
        self.lib.XConfigureWindow(self.display, request.window, mask, ctypes.byref(changes))
        if frame is not None:
            self.lib.XResizeWindow(self.display, frame, max(request.width, 1), max(request.height, 1))

    def on_message(self, message: ClientMessage) -> None:
        if message.message_type == self.wm_change_state and message.data[0] == ICONIC_STATE:
            self.minimise(message.window)
        elif message.message_type == self.net_wm_state and self.hidden in (message.data[1], message.data[2]):
            action = message.data[0]
            if action == STATE_TOGGLE:
                action = STATE_REMOVE if message.window in self.minimised else STATE_ADD
            (self.minimise if action == STATE_ADD else self.restore)(message.window)

    def run(self) -> None:
        event = AnyEvent()
        while True:
            self.lib.XNextEvent(self.display, ctypes.byref(event))
            kind = event.header.type
            if kind == MAP_REQUEST:
                self.manage(event.map_request.window)
            elif kind == CONFIGURE_REQUEST:
                self.configure(event.configure_request)
            elif kind == UNMAP_NOTIFY and event.unmap.window in self.frames:
                self.forget(event.unmap.window, destroyed=False)
            elif kind == DESTROY_NOTIFY:
                self.forget(event.destroy.window, destroyed=True)
            elif kind == CLIENT_MESSAGE:
                self.on_message(event.client)
            self.lib.XFlush(self.display)

    def _attributes(self, window: int):
        attributes = WindowAttributes()
        if not self.lib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes


def main() -> None:
    manager = WindowManager()
    manager.take_over()
    print("ready", flush=True)
    manager.run()


if __name__ == "__main__":
    sys.exit(main())
