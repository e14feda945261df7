"""Switching callback notifications from the settings page, and a failed save."""

import time

import page
from e2e_case import E2ETestCase, main
from page import GENERIC_ERROR

# The page asks the program for its status this often (and once at load).
REFRESH_SECONDS = 15.0


class NotificationPreference(E2ETestCase):
    def test_ticking_the_box_saves_the_choice(self):
        session, _, shown = self.start_rendered()
        self.assertFalse(shown.by_id("notifications")["checked"])
        preferences = session.config_dir / "preferences.json"

        page.toggle(session, "notifications")
        page.wait_for(session, "the notifications box to be ticked",
                      lambda p: p.by_id("notifications")["checked"])
        saved = page.wait_for(session, "the preferences file to be written",
                              lambda p: preferences.is_file())
        self.assertEqual(preferences.read_bytes(), b'{"notifications":true}')
        self.assertEqual(saved.text("error"), "")
        self.assertEqual(sorted(p.name for p in session.config_dir.iterdir()), ["preferences.json"],
                         "temporary files were left beside the preferences")

        # Unticking stores the opposite choice in the same place.
        page.toggle(session, "notifications")
        page.wait_for(session, "the preferences file to hold the unticked state",
                      lambda p: preferences.read_bytes() == b'{"notifications":false}'
                      and not p.by_id("notifications")["checked"])
        self.assertEqual(page.read(session).text("error"), "")

    def test_stored_choice_is_shown_at_start(self):
        def store_on(session):
            session.config_dir.mkdir(parents=True)
            (session.config_dir / "preferences.json").write_bytes(b'{"notifications":true}')

        session = self.start(before_launch=store_on)
        shown = page.wait_rendered(session)
        self.assertTrue(shown.by_id("notifications")["checked"], "the stored choice was not read")
        self.assertEqual((session.config_dir / "preferences.json").read_bytes(), b'{"notifications":true}')

    def test_unreadable_preferences_mean_off_and_stay_untouched(self):
        content = b'{"notifications":"yes"}'

        def store_garbage(session):
            session.config_dir.mkdir(parents=True)
            (session.config_dir / "preferences.json").write_bytes(content)

        session = self.start(before_launch=store_garbage)
        shown = page.wait_rendered(session)
        self.assertFalse(shown.by_id("notifications")["checked"])
        self.assertEqual(shown.text("error"), "")
        self.assertEqual((session.config_dir / "preferences.json").read_bytes(), content)

    def test_failed_save_keeps_the_users_choice_until_the_next_refresh(self):
        # A regular file where the settings folder belongs: the folder cannot
        # be created, whatever the permissions (the tests run as root).
        def block_settings_folder(session):
            session.config_dir.parent.mkdir(parents=True, exist_ok=True)
            session.config_dir.write_bytes(b"not a folder\n")

        session = self.start(before_launch=block_settings_folder)
        first = page.wait_rendered(session)
        rendered_at = time.monotonic()
        self.assertFalse(first.by_id("notifications")["checked"])

        # The page refreshes on a fixed period from its load, and any refresh
        # clears the error.  Ticking just after one leaves nearly the whole
        # period to observe the error before the next one.
        since = (time.monotonic() - rendered_at) % REFRESH_SECONDS
        if since > 4.0:
            time.sleep(REFRESH_SECONDS - since + 1.5)

        page.toggle(session, "notifications")
        failed = page.wait_for(
            session, "the generic error with the box still ticked",
            lambda p: p.text("error") == GENERIC_ERROR and p.by_id("notifications")["checked"],
            timeout=10.0)
        self.assertEqual(failed.by_id("error")["xml_roles"], "alert")
        self.assertEqual(session.config_dir.read_bytes(), b"not a folder\n")

        # The next refresh shows the stored state again and clears the error.
        refreshed = page.wait_for(
            session, "a refresh to clear the error and untick the box",
            lambda p: p.text("error") == "" and not p.by_id("notifications")["checked"],
            timeout=3 * REFRESH_SECONDS)
        self.assertIn(refreshed.text("updates"), page.UPDATE_STATUSES_WITHOUT_CHANNEL)
        self.assertTrue(session.config_dir.is_file(), "the blocking file was replaced")
        self.assertEqual(session.config_dir.read_bytes(), b"not a folder\n")


if __name__ == "__main__":
    main()
