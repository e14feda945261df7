"""Callback reminders end to end: the demo workspace page pushes its callback list to the program
at load and every 30 s, and the program raises one desktop notification when the callback falls
due, if the user has ticked "Show callback notifications".

The session's bus has a recording notification service instead of a screen's (see
tests/harness/notification_recorder.py). The demo server is told to make its callback fall due a
few seconds after the page first loads, and its request log holds the report the page sends after
every push (DemoWorkspace.reminder_pushes), which shows the page pushing even while its window is
hidden."""

from __future__ import annotations

import harness_path  # noqa: F401  (puts the harness on sys.path)
import page
import workspace_window
import x11
from e2e_case import E2ETestCase, main
from notification_recorder import NOTIFY_ARGUMENTS, NotifyCallWatcher
from session import Session, poll

# Seconds from the page's first load to the demo callback's due time.
SOON = 5
# The program checks every 10 s and announces a reminder only within 120 s of its due time, so a
# callback due this long after the load falls due while the page has already pushed again.
AFTER_ONE_PUSH = 40
PUSH_EVERY = 30
IDENTITY = "demo-user"
CALLBACK_ID = "demo-callback"

# Everything the program puts in its one Notify call: its name, the fixed texts, the one default
# action by which the service reports a click, the desktop entry that says whose it is, and
# nothing of its own choosing besides (no icon or other actions; the service's own expiry).
# libnotify adds the sender's process id, which assert_the_reminder reads apart.
EXPECTED_NOTIFICATION = {
    "app_name": "Morvane",
    "replaces_id": 0,
    "app_icon": "",
    "summary": "Morvane callback reminder",
    "body": "A callback is due. Open Morvane to review your work.",
    "actions": ["default", "Show Morvane"],
    "hints": {"desktop-entry": "app.morvane.desktop"},
    "expire_timeout": -1,
}
# Hints libnotify adds of itself, which name nothing of the program's choosing.
LIBRARY_HINTS = {"sender-pid"}


def switch_notifications(session: Session, on: bool) -> None:
    """Ticks or unticks "Show callback notifications" on the settings page, as a person does."""
    page.toggle(session, "notifications")
    wanted = b'{"notifications":true}' if on else b'{"notifications":false}'
    preferences = session.config_dir / "preferences.json"
    page.wait_for(session, f"the notifications box to be {'ticked' if on else 'unticked'} and saved",
                  lambda shown: shown.by_id("notifications")["checked"] == on
                  and preferences.is_file() and preferences.read_bytes() == wanted)


def wait_for_pushes(session: Session, count: int, timeout: float = 3 * PUSH_EVERY) -> list[dict]:
    """The page's push reports, once there are at least `count`."""
    def enough():
        pushes = session.workspace.reminder_pushes()
        return pushes if len(pushes) >= count else None
    return poll(f"{count} reminder push(es) from the workspace page", enough, timeout, interval=0.5,
                describe=lambda: f"pushes: {session.workspace.reminder_pushes()}; "
                                 f"requests: {session.workspace.summary()}")


def the_one_row(test: E2ETestCase, pushes: list[dict]) -> str:
    """The one reminder key every push sent, checking that each push was accepted and kept it."""
    test.assertTrue(pushes)
    for push in pushes:
        test.assertEqual(push["result"], "accepted", pushes)
    keys = {tuple(push["rows"]) for push in pushes}
    test.assertEqual(len(keys), 1, f"the due time moved between pushes: {pushes}")
    (rows,) = keys
    test.assertEqual(len(rows), 1, pushes)
    test.assertTrue(rows[0].startswith(f"{CALLBACK_ID}:"), pushes)
    return rows[0]


class ReminderCase(E2ETestCase):
    def assert_the_reminder(self, session: Session, notification: dict) -> None:
        sent = {field: notification[field] for field in NOTIFY_ARGUMENTS}
        library_hints = {key: sent["hints"].pop(key) for key in LIBRARY_HINTS & sent["hints"].keys()}
        self.assertEqual(sent, EXPECTED_NOTIFICATION)
        self.assertEqual(notification["sender_pid"], session.app.pid, "another process raised it")
        if "sender-pid" in library_hints:
            self.assertEqual(library_hints["sender-pid"], session.app.pid)


class ReminderNotifications(ReminderCase):
    """One notification per due callback, only while the user has notifications on."""

    def test_a_due_callback_is_announced_once_and_pushes_after_it_do_not_repeat_it(self):
        session = self.start(workspace=True, notifications=True, reminder_delay=SOON)
        page.wait_rendered(session)
        switch_notifications(session, True)
        workspace_window.open_demo(session)

        shown = session.notifications.wait_for(1, timeout=60)
        self.assert_the_reminder(session, shown[0])
        # Two more pushes of the same list after the announcement, with checks after each, while
        # the callback is still inside its 120 s: had a push made the program forget it had
        # announced it, it would have announced it again.
        pushed_by_then = len(session.workspace.reminder_pushes())
        pushes = wait_for_pushes(session, pushed_by_then + 2)
        the_one_row(self, pushes)
        self.assertEqual(len(session.notifications.notifications()), 1, session.notifications.notifications())
        session.assert_running()

    def test_nothing_is_shown_while_notifications_are_off(self):
        session = self.start(workspace=True, notifications=True, reminder_delay=SOON)
        shown = page.wait_rendered(session)
        self.assertFalse(shown.by_id("notifications")["checked"])
        workspace_window.open_demo(session)
        # The second push comes 30 s after the first, 25 s after the callback fell due: the
        # program has run at least two checks with the callback due by then.
        pushes = wait_for_pushes(session, 2)
        the_one_row(self, pushes)
        self.assertEqual(session.notifications.calls(), [])

        # The reminder was there all along and nothing marked it as announced: ticking the box
        # inside its 120 s shows it at the next check.
        switch_notifications(session, True)
        announced = session.notifications.wait_for(1, timeout=30)
        self.assert_the_reminder(session, announced[0])



class ReminderClick(ReminderCase):
    """A click on the reminder's notification leads to the workspace."""

    def test_a_click_on_the_notification_brings_the_hidden_workspace_forward(self):
        session = self.start(workspace=True, notifications=True, reminder_delay=SOON)
        page.wait_rendered(session)
        switch_notifications(session, True)
        window = workspace_window.open_demo(session)
        shown = session.notifications.wait_for(1, timeout=60)
        self.assert_the_reminder(session, shown[0])
        rows = [("a click with no token", ""),
                ("a click with the desktop's activation token", "notification-click-7")]
        for name, token in rows:
            with self.subTest(name):
                x11.close_and_wait_hidden(session, window)
                session.notifications.click(token)
                x11.wait_shown_and_focused(session, window, f"after {name}")
                if token:
                    # The token reached GTK, which puts it on the window as its startup id.
                    x11.wait_startup_id(session, window, token, name)
                self.assertEqual(workspace_window.windows(session), [window])
        session.assert_running()


class ReminderDelivery(ReminderCase):
    """The reminder reaches the user when the window is hidden or the service comes late."""

    def test_the_hidden_workspace_keeps_pushing_and_its_reminder_still_comes(self):
        session = self.start(workspace=True, notifications=True, reminder_delay=AFTER_ONE_PUSH)
        page.wait_rendered(session)
        switch_notifications(session, True)
        window = workspace_window.open_demo(session)
        wait_for_pushes(session, 1)
        x11.close_and_wait_hidden(session, window)
        pushed_while_showing = len(session.workspace.reminder_pushes())

        # Two pushes from the hidden page: its timer keeps running, not just one left over.
        pushes = wait_for_pushes(session, pushed_while_showing + 2, timeout=4 * PUSH_EVERY)
        the_one_row(self, pushes)
        shown = session.notifications.wait_for(1, timeout=60)
        self.assertEqual(len(shown), 1, shown)
        self.assert_the_reminder(session, shown[0])
        # Closing hid the window; neither the pushes nor the notification brought it back.
        self.assertEqual(workspace_window.windows(session), [window])
        self.assertFalse(x11.is_viewable(session, window))

    def test_a_notification_service_that_appears_late_still_gets_the_reminder(self):
        session = self.start(workspace=True, notifications=False, reminder_delay=SOON)
        calls = NotifyCallWatcher(session)
        page.wait_rendered(session)
        switch_notifications(session, True)
        workspace_window.open_demo(session)

        # The program tries while nobody owns the service's name (the bus refuses the call) ...
        poll("the program to try a notification with no service on the bus", lambda: calls.count() >= 1,
             timeout=60, describe=lambda: f"pushes: {session.workspace.reminder_pushes()}")
        session.assert_running()

        # ... and once a service appears, within the callback's 120 s, the next check shows it.
        recorder = session.start_notification_service()
        shown = recorder.wait_for(1, timeout=30)
        self.assert_the_reminder(session, shown[0])
        # Shown, it is marked: the checks after it, and after two more pushes, raise nothing more.
        pushes = wait_for_pushes(session, len(session.workspace.reminder_pushes()) + 2)
        the_one_row(self, pushes)
        self.assertEqual(len(recorder.notifications()), 1, recorder.notifications())
        session.assert_running()

    def test_a_service_too_slow_to_answer_shows_the_reminder_once(self):
        session = self.start(workspace=True, notifications=False, reminder_delay=SOON)
        # Far longer than the program waits for an answer: to the program the service never answers.
        recorder = session.start_notification_service(answer_after=600)
        page.wait_rendered(session)
        switch_notifications(session, True)
        workspace_window.open_demo(session)

        shown = recorder.wait_for(1, timeout=60)
        self.assert_the_reminder(session, shown[0])
        # The service has the request; asking it again at the checks after it, through two more
        # pushes of the same list, would put the same reminder on the screen again and again.
        pushes = wait_for_pushes(session, len(session.workspace.reminder_pushes()) + 2)
        the_one_row(self, pushes)
        self.assertEqual(len(recorder.notifications()), 1, recorder.notifications())
        session.assert_running()


if __name__ == "__main__":
    main()
