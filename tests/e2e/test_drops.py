"""Dragging a link onto the program's windows: the workspace takes it as a navigation (and hands
an outside link to the desktop), the settings window takes nothing and keeps its page."""

import subprocess
import sys
from pathlib import Path

import page
import workspace_window
import x11
from e2e_case import E2ETestCase, main
from session import poll

HERE = Path(__file__).resolve().parent
DROPPED = "https://partner.morvane.test/dropped"
SOURCE_AT = (1000, 700)


def start_source(session) -> None:
    source = session.spawn([sys.executable, str(HERE / "drag_source.py"), DROPPED, *map(str, SOURCE_AT)],
                           "drag_source.log", stdout=subprocess.PIPE)
    line = source.stdout.readline().decode().strip()
    source.stdout.close()
    if line != "ready":
        raise AssertionError(f"drag source did not start: {line!r} {session.log_tail('drag_source.log')}")


def drag_onto(session, target: tuple[int, int]) -> None:
    """Presses on the source, moves in small steps, as a hand does, and lets go over `target`."""
    sx, sy = SOURCE_AT[0] + 80, SOURCE_AT[1] + 50
    session.run_tool(["xdotool", "mousemove", str(sx), str(sy), "mousedown", "1"])
    steps = 20
    for i in range(1, steps + 1):
        x = sx + (target[0] - sx) * i // steps
        y = sy + (target[1] - sy) * i // steps
        session.run_tool(["xdotool", "mousemove", str(x), str(y), "sleep", "0.05"])
    session.run_tool(["xdotool", "sleep", "0.3", "mouseup", "1"])


class Drops(E2ETestCase):
    def test_a_link_dropped_on_the_settings_window_opens_nothing(self):
        session = self.start(workspace=True)
        settings = x11.find_window(session)
        page.wait_rendered(session)
        workspace = workspace_window.open_demo(session)
        start_source(session)

        # The same drag onto the workspace window is a navigation there, which goes to the desktop:
        # proof that the drag reaches a window that takes drops.
        drag_onto(session, (300, 300))
        poll("the dropped link to reach the desktop", lambda: DROPPED in session.handed_urls.urls(),
             timeout=30, describe=lambda: f"handed: {session.handed_urls.urls()}")

        x11.close_and_wait_hidden(session, workspace)
        x11.wait_viewable(session, settings, True, "closing the workspace brings the settings back")
        before = list(session.handed_urls.urls())
        drag_onto(session, (300, 300))
        # A drop the window took would be a navigation, handed to the desktop like the one above.
        page.wait_rendered(session)
        shown = page.read(session)
        self.assertIsNotNone(shown.heading("h1", "Morvane Desktop"), "the settings page was replaced")
        self.assertEqual(session.handed_urls.urls(), before, "the drop onto the settings window opened something")


if __name__ == "__main__":
    main()
