"""Whatever stands where the preferences file belongs, start-up goes on with the default."""

import os
import stat

import page
from e2e_case import E2ETestCase, main


class PreferencesFileKind(E2ETestCase):
    def test_pipe_in_place_of_the_file_does_not_hold_up_start(self):
        # Opened the ordinary way, a pipe with no writer blocks the reader until
        # one comes: start-up would never get past reading the preferences.
        def put_pipe(session):
            session.config_dir.mkdir(parents=True)
            os.mkfifo(session.config_dir / "preferences.json", 0o600)

        session = self.start(before_launch=put_pipe)
        pipe = session.config_dir / "preferences.json"
        before = os.lstat(pipe)
        shown = page.wait_rendered(session)
        session.assert_running()
        self.assertFalse(shown.by_id("notifications")["checked"])
        self.assertEqual(shown.text("error"), "")

        after = os.lstat(pipe)
        self.assertTrue(stat.S_ISFIFO(after.st_mode), "the pipe was replaced")
        self.assertEqual((after.st_ino, after.st_mode), (before.st_ino, before.st_mode))
        self.assertEqual(sorted(p.name for p in session.config_dir.iterdir()), ["preferences.json"])


if __name__ == "__main__":
    main()
