"""libX11 through ctypes: the structures and calls the harness needs, typed once.

Straight from the X server's own library, so neither the tests nor the benchmarks need
x11-utils or python-xlib to read window state.
"""

from __future__ import annotations

import collections
import ctypes
import ctypes.util

CLIENT_MESSAGE = 33
BAD_ACCESS = 10
P_MIN_SIZE = 1 << 4
SHIFT_MASK, CONTROL_MASK = 1 << 0, 1 << 2
MAP_STATES = {0: "IsUnMapped", 1: "IsUnviewable", 2: "IsViewable"}


class ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class Event(ctypes.Union):
    # XEvent is padded to 24 longs; XSendEvent copies that many bytes.
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class ErrorEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
        ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte),
        ("request_code", ctypes.c_ubyte), ("minor_code", ctypes.c_ubyte),
    ]


class WindowAttributes(ctypes.Structure):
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


class SizeHints(ctypes.Structure):
    _fields_ = [
        ("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
        ("max_width", ctypes.c_int), ("max_height", ctypes.c_int),
        ("width_inc", ctypes.c_int), ("height_inc", ctypes.c_int),
        ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
        ("base_width", ctypes.c_int), ("base_height", ctypes.c_int), ("win_gravity", ctypes.c_int),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ErrorEvent))
# Error codes the server sent since the caller last looked; bounded, since a long-lived
# connection that never looks must not grow without end.
ERRORS: collections.deque[int] = collections.deque(maxlen=256)


def _record_error(_display, event):
    # The default handler would end the whole process on any X error, and a window
    # can vanish between being listed and being asked about.
    ERRORS.append(event.contents.error_code)
    return 0


_HANDLER = _ERROR_HANDLER(_record_error)
_LIB = None


def _declare(lib) -> None:
    p, ulong, c_int, c_long = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long
    ulong_p = ctypes.POINTER(ulong)
    signatures = {
        "XOpenDisplay": (p, [ctypes.c_char_p]),
        "XCloseDisplay": (c_int, [p]),
        "XSync": (c_int, [p, c_int]),
        "XFree": (c_int, [p]),
        "XDefaultRootWindow": (ulong, [p]),
        "XInternAtom": (ulong, [p, ctypes.c_char_p, c_int]),
        "XSendEvent": (c_int, [p, ulong, c_int, c_long, ctypes.POINTER(Event)]),
        "XKeysymToKeycode": (ctypes.c_ubyte, [p, ulong]),
        "XGrabKey": (c_int, [p, c_int, ctypes.c_uint, ulong, c_int, c_int, c_int]),
        "XUngrabKey": (c_int, [p, c_int, ctypes.c_uint, ulong]),
        "XQueryTree": (c_int, [p, ulong, ulong_p, ulong_p, ctypes.POINTER(ulong_p),
                               ctypes.POINTER(ctypes.c_uint)]),
        "XGetWindowAttributes": (c_int, [p, ulong, ctypes.POINTER(WindowAttributes)]),
        "XGetWMNormalHints": (c_int, [p, ulong, ctypes.POINTER(SizeHints), ctypes.POINTER(c_long)]),
        "XGetWindowProperty": (c_int, [p, ulong, ulong, c_long, c_long, c_int, ulong, ulong_p,
                                       ctypes.POINTER(c_int), ulong_p, ulong_p,
                                       ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]),
        "XSetErrorHandler": (p, [_ERROR_HANDLER]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments


def xlib():
    """libX11, loaded once, with its error handler replaced by one that only records."""
    global _LIB
    if _LIB is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        _declare(lib)
        lib.XSetErrorHandler(_HANDLER)
        _LIB = lib
    return _LIB
