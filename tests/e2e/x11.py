"""What a person does with a window under a bare X server: look, close, type.

Window state is read straight from the X server (see tests/harness/x_windows.py);
input and screenshots go through xdotool and ImageMagick's import.
"""

from __future__ import annotations

import harness_path  # noqa: F401
from session import Session, SessionError, poll
from x_windows import WINDOW_TITLE, XConnection
from xlib_calls import CONTROL_MASK, MAP_STATES, SHIFT_MASK


def request_close(session: Session, window: int) -> None:
    """Asks the window to close the way a window manager's close button does."""
    with XConnection(session.display) as x:
        if not x.request_close(window):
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


def transient_for(session: Session, window: int) -> int | None:
    """The window `window` is a dialog of (WM_TRANSIENT_FOR), if any."""
    with XConnection(session.display) as x:
        value = x.property_bytes(window, x.atom(b"WM_TRANSIENT_FOR"))
    return int.from_bytes(value[:8], "little") if value else None


def find_question(session: Session, window: int, timeout: float = 30.0) -> int:
    """The dialog in which the page of `window` asks its question: a window of the program's,
    titled like the settings window, that is a dialog of `window`."""
    def probe():
        session.assert_running()
        result = session.run_tool(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(session.app.pid),
                                   "--name", f"^{WINDOW_TITLE}$"], check=False)
        ids = [int(line) for line in result.stdout.split() if int(line) != window]
        dialogs = [found for found in ids if transient_for(session, found) == window]
        return dialogs[0] if len(dialogs) == 1 else None
    return poll(f"a question titled {WINDOW_TITLE!r} over window {window}", probe, timeout,
                describe=lambda: session.log_tail())


def settings_windows(session: Session) -> list[int]:
    """Every window on the display titled like the settings window, whichever process made it."""
    result = session.run_tool(["xdotool", "search", "--name", f"^{WINDOW_TITLE}$"], check=False)
    return [int(line) for line in result.stdout.split()]


def window_info(session: Session, window: int) -> dict:
    with XConnection(session.display) as x:
        attributes = x.attributes(window)
        if attributes is None:
            raise SessionError(f"window {window} is gone")
        return {"width": attributes.width, "height": attributes.height,
                "map_state": MAP_STATES.get(attributes.map_state), "min_size": x.min_size(window)}


def startup_id(session: Session, window: int) -> str | None:
    """The startup id the program presented the window with (_NET_STARTUP_ID), if any."""
    with XConnection(session.display) as x:
        value = x.property_bytes(window, x.atom(b"_NET_STARTUP_ID"))
    return value.decode() if value else None


def wait_startup_id(session: Session, window: int, expected: str, why: str, timeout: float = 30.0) -> None:
    poll(f"the window to be presented with the startup id {expected!r} ({why})",
         lambda: startup_id(session, window) == expected, timeout,
         describe=lambda: f"_NET_STARTUP_ID is {startup_id(session, window)!r}; {session.log_tail()}")


def is_mapped(session: Session, window: int) -> bool:
    """Whether the window exists and is on screen; a destroyed window is not."""
    with XConnection(session.display) as x:
        attributes = x.attributes(window)
    return attributes is not None and MAP_STATES.get(attributes.map_state) == "IsViewable"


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


def give_focus(session: Session, window: int) -> None:
    """Gives the window the keyboard focus, as a click on it would under a window manager."""
    session.run_tool(["xdotool", "windowfocus", "--sync", str(window)])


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


def ctrl_shift_d_held(session: Session) -> bool:
    """Whether some client grabs Ctrl+Shift+D on the display.

    Tells a shortcut that was never registered from one that is registered but does nothing."""
    with XConnection(session.display) as x:
        return x.held_by_another_client(ord("d"), CONTROL_MASK | SHIFT_MASK)
