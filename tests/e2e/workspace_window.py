"""The workspace window as a person finds it: opened from the settings page, known by its title."""

from __future__ import annotations

from pathlib import Path

import page
import screenshot
import x11
from session import Session, poll

TITLE = "Morvane"
DEMO_HOME_TITLE = "Morvane demo workspace"
# The demo workspace's page ground (demo/workspace/workspace.css); a corner pixel shows it once
# the page has painted.
DEMO_GROUND = (0xF4, 0xF1, 0xEA)


def open_from_settings(session: Session) -> None:
    """Presses the settings page's "Open Morvane" button."""
    page.press(session, "open")


def windows(session: Session) -> list[int]:
    """The program's windows titled exactly "Morvane" (mapped or not)."""
    session.assert_running()
    result = session.run_tool(["xdotool", "search", "--all", "--pid", str(session.app.pid), "--name",
                               f"^{TITLE}$"], check=False)
    return [int(line) for line in result.stdout.split()]


def find(session: Session, timeout: float = 30.0) -> int:
    def one():
        ids = windows(session)
        return ids[0] if len(ids) == 1 else None
    return poll(f"one window titled {TITLE!r}", one, timeout, describe=lambda: session.log_tail())


def capture_painted(session: Session, window: int, path: Path, ground=DEMO_GROUND) -> Path:
    """Saves the window once its page shows `ground` in the corner."""
    return screenshot.capture_painted(session, window, path, ground, "the workspace window")


def shown_title(session: Session) -> str | None:
    """The title of the document the workspace window shows, as assistive technology reads it."""
    in_workspace = False
    for node in page.read(session).nodes:
        if node["role"] == "frame":
            in_workspace = node["name"] == TITLE
        elif in_workspace and node["role"] == "document web":
            return node["name"]
    return None


def wait_showing(session: Session, title: str, timeout: float = 30.0) -> None:
    poll(f"the workspace window to show {title!r}", lambda: shown_title(session) == title, timeout,
         describe=lambda: f"it shows {shown_title(session)!r}; requests: {session.workspace.summary()}")


def open_demo(session: Session) -> int:
    """Opens the workspace from the settings page and waits until it shows the demo's home page."""
    page.wait_rendered(session)
    open_from_settings(session)
    window = find(session)
    wait_showing(session, DEMO_HOME_TITLE)
    return window
