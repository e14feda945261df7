"""One instance per user, with or without a session bus: a later launch hands itself over and ends."""

import os
import signal
import stat
from pathlib import Path

import x11
from e2e_case import E2ETestCase, main
from session import poll

# An address no bus answers at: the program's own launches find no session bus at all.
NO_BUS = "unix:path=/nonexistent"


def without_bus(session) -> None:
    session.env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS


class WithoutSessionBus(E2ETestCase):
    def test_second_launch_shows_the_running_instance_and_ends(self):
        session = self.start(before_launch=without_bus)
        window = x11.find_window(session)
        x11.wait_viewable(session, window, True, "at start")
        rows = [("a plain launch", ()), ("a launch with --startup", ("--startup",)),
                ("a launch with an unknown option", ("--no-such-option",))]
        for name, args in rows:
            with self.subTest(name):
                x11.close_and_wait_hidden(session, window)
                self.assertEqual(session.launch_again(*args), 0, session.log_tail("second-launch.log"))
                x11.wait_shown_and_focused(session, window, f"after {name}")
                session.assert_running()
                self.assertEqual(x11.settings_windows(session), [window], "a second settings window appeared")

    def test_a_second_launch_hands_its_startup_id_to_the_window_it_raises(self):
        # A launcher that follows startup notification gives each launch an id; the running
        # instance presents its window with the second launch's, so the window manager may raise it.
        session = self.start(before_launch=without_bus)
        window = x11.find_window(session)
        x11.wait_viewable(session, window, True, "at start")
        rows = [("an X11 startup id", {"DESKTOP_STARTUP_ID": "launcher-4242-host-morvane-desktop-1"}),
                ("a Wayland activation token beside one",
                 {"XDG_ACTIVATION_TOKEN": "wayland-token-9", "DESKTOP_STARTUP_ID": "launcher-4243"})]
        for name, token_env in rows:
            with self.subTest(name):
                x11.close_and_wait_hidden(session, window)
                session.env.update(token_env)
                try:
                    self.assertEqual(session.launch_again(), 0, session.log_tail("second-launch.log"))
                finally:
                    for variable in token_env:
                        session.env.pop(variable)
                x11.wait_shown_and_focused(session, window, f"after a launch with {name}")
                expected = token_env.get("XDG_ACTIVATION_TOKEN", token_env["DESKTOP_STARTUP_ID"])
                x11.wait_startup_id(session, window, expected, name)
        session.assert_running()

    def test_a_crashed_instance_does_not_stop_the_next_one(self):
        session = self.start(before_launch=without_bus)
        x11.find_window(session)
        crashed = session.app
        os.killpg(crashed.pid, signal.SIGKILL)
        crashed.wait(30)
        # What the crashed instance left behind: its socket, with nobody listening.
        folder = Path(session.env["XDG_RUNTIME_DIR"]) / "app.morvane.desktop"
        self.assertTrue(stat.S_ISSOCK((folder / "instance.sock").lstat().st_mode))

        session.launch()
        window = x11.find_window(session)
        x11.wait_viewable(session, window, True, "after the start that followed the crash")
        x11.close_and_wait_hidden(session, window)
        self.assertEqual(session.launch_again(), 0, session.log_tail("second-launch.log"))
        x11.wait_shown_and_focused(session, window, "after a launch handed to the new instance")
        self.assertEqual(x11.settings_windows(session), [window])


LAUNCHES = 100


class SimultaneousLaunches(E2ETestCase):
    def test_a_hundred_launches_at_once_leave_one_instance(self):
        rows = [("with a session bus", None), ("without a session bus", without_bus)]
        for name, prepare in rows:
            with self.subTest(name):
                self._launch_at_once(self.start(launch=False, before_launch=prepare))

    def _launch_at_once(self, session):
        launches = [session.spawn([session.program], f"launch-{i}.log") for i in range(LAUNCHES)]

        def settled():
            # More than one settings window is a second instance: no need to wait any longer.
            if len(x11.settings_windows(session)) > 1:
                raise AssertionError(f"{len(x11.settings_windows(session))} settings windows are open")
            return sum(launch.poll() is not None for launch in launches) >= LAUNCHES - 1

        poll(f"all launches but one to end", settled, timeout=240,
             describe=lambda: f"{sum(launch.poll() is None for launch in launches)} still running")
        running = [launch for launch in launches if launch.poll() is None]
        self.assertEqual(len(running), 1, "no launch became the instance")
        statuses = sorted({launch.returncode for launch in launches if launch not in running})
        self.assertEqual(statuses, [0], "a launch that handed over did not end cleanly")
        session.app = running[0]
        window = x11.find_window(session)
        x11.wait_viewable(session, window, True, "the one instance's settings window")
        self.assertEqual(x11.settings_windows(session), [window])


if __name__ == "__main__":
    main()
