"""Closing only hides the settings window; the ways back bring it forward again."""

import page
import tray
import x11
from e2e_case import E2ETestCase, main


class WindowLifecycle(E2ETestCase):
    def test_close_request_hides_window_and_program_keeps_running(self):
        session, window, _ = self.start_rendered()
        x11.close_and_wait_hidden(session, window)
        session.assert_running()
        # The window was hidden, not destroyed: the same X window still
        # exists, and the program is still on the accessibility bus with no
        # window on show.
        self.assertEqual(x11.find_window(session), window)
        self.assertEqual(x11.window_info(session, window)["map_state"], "IsUnMapped")
        after = page.read(session)
        self.assertTrue(after.snapshot["found"], "the program left the accessibility bus")
        self.assertEqual([f["name"] for f in after.snapshot["frames"] if f["showing"]], [])

    def test_second_launch_shows_running_instance_and_exits(self):
        session, window, _ = self.start_rendered()
        x11.close_and_wait_hidden(session, window)
        status = session.launch_again()
        self.assertEqual(status, 0, session.log_tail("second-launch.log"))
        x11.wait_shown_and_focused(session, window, "after a second launch")
        session.assert_running()
        # Still the one window of the first instance, not a second copy.
        self.assertEqual(x11.find_window(session), window)
        windows = session.run_tool(["xdotool", "search", "--name", f"^{x11.WINDOW_TITLE}$"]).stdout.split()
        self.assertEqual(windows, [str(window)], "a second settings window appeared")

    def test_second_launch_while_window_is_showing_keeps_it_showing(self):
        session, window, _ = self.start_rendered()
        self.assertEqual(session.launch_again(), 0, session.log_tail("second-launch.log"))
        x11.wait_shown_and_focused(session, window, "after a second launch")
        session.assert_running()

    def test_startup_argument_changes_nothing(self):
        # The launch-at-login entry starts the program with --startup; that
        # launch and a second one with it look like any other.
        session, window, shown = self.start_rendered(args=("--startup",))
        self.assertEqual(x11.window_info(session, window)["map_state"], "IsViewable")
        self.assertIn(shown.text("updates"), page.UPDATE_STATUSES_WITHOUT_CHANNEL)
        x11.close_and_wait_hidden(session, window)
        self.assertEqual(session.launch_again("--startup"), 0, session.log_tail("second-launch.log"))
        x11.wait_shown_and_focused(session, window, "after a second launch with --startup")

    def test_ctrl_shift_d_shows_hidden_window(self):
        session, window, _ = self.start_rendered()
        # The program takes the combination for the whole display at start.
        self.assertTrue(x11.ctrl_shift_d_held(session), "nothing grabs Ctrl+Shift+D on the display")
        x11.close_and_wait_hidden(session, window)
        x11.press_keys(session, "ctrl+shift+d")
        x11.wait_shown_and_focused(session, window,
                                   "after Ctrl+Shift+D; the combination is grabbed, so its press reached the program")
        # A second press while it is showing leaves it showing.
        x11.press_keys(session, "ctrl+shift+d")
        x11.wait_shown_and_focused(session, window, "after a second Ctrl+Shift+D")


def minimise(session, window: int) -> None:
    """What a person does with the window manager's minimise button (see window_manager.py)."""
    session.run_tool(["xdotool", "windowminimize", str(window)])
    x11.wait_viewable(session, window, False, "after minimising it")


class MinimisedWindow(E2ETestCase):
    def test_every_way_back_restores_a_minimised_window(self):
        session, window, _ = self.start_rendered(window_manager=True)
        item = tray.wait_for_item(session)
        self.addCleanup(item.close)
        entries = {entry["label"]: entry["id"] for entry in item.menu_items()}

        def second_launch():
            self.assertEqual(session.launch_again(), 0, session.log_tail("second-launch.log"))

        ways_back = [
            ("a second launch", second_launch),
            ("Show Morvane in the tray menu", lambda: item.click(entries["Show Morvane"])),
            ("Settings in the tray menu", lambda: item.click(entries["Settings / update / quit\u2026"])),
            ("Ctrl+Shift+D", lambda: x11.press_keys(session, "ctrl+shift+d")),
        ]
        for name, way_back in ways_back:
            with self.subTest(name):
                minimise(session, window)
                way_back()
                x11.wait_shown_and_focused(session, window, f"after {name}")
                session.assert_running()


if __name__ == "__main__":
    main()
