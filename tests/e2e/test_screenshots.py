"""Pictures of the settings page in both colour schemes, kept for people to look at.

Each picture is taken only once the page ground has the scheme's colour, so a
page that ignores the system's dark preference fails here.
"""

import os
from pathlib import Path

import screenshot
from e2e_case import E2ETestCase, main

ARTIFACTS = Path(os.environ.get("MORVANE_E2E_ARTIFACTS") or Path(__file__).resolve().parent / "artifacts")


class SettingsScreenshots(E2ETestCase):
    def check_scheme(self, scheme: str, extra_env=None):
        session = self.start(extra_env=extra_env)
        path = screenshot.capture_settings_window(session, ARTIFACTS / f"settings-{scheme}.png", scheme)
        self.assertTrue(path.is_file())
        size = session.run_tool(["identify", "-format", "%w %h", str(path)]).stdout.split()
        self.assertEqual(size, ["780", "640"], "the picture is not of the whole settings window")
        self.assertEqual(screenshot.pixel(path, *screenshot.CORNER), screenshot.BACKGROUND[scheme])
        print(f"\nsaved {path}")

    def test_light(self):
        self.check_scheme("light")

    def test_dark(self):
        self.check_scheme("dark", extra_env=screenshot.DARK_ENV)


if __name__ == "__main__":
    main()
