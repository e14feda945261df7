"""A first start on a clean account: the settings window and what it shows."""

import re

import page
import x11
from e2e_case import E2ETestCase, main

class FirstStart(E2ETestCase):
    def test_settings_window_opens_at_its_default_size(self):
        session, window, _ = self.start_rendered()
        info = x11.window_info(session, window)
        self.assertEqual(info["map_state"], "IsViewable")
        self.assertEqual((info["width"], info["height"]), (780, 640))
        self.assertEqual(info["min_size"], (650, 560))
        title = session.run_tool(["xdotool", "getwindowname", str(window)]).stdout.strip()
        self.assertEqual(title, "Morvane Desktop")

    def test_page_shows_version_status_and_default_preferences(self):
        session, _, shown = self.start_rendered()
        document = shown.document()
        self.assertIsNotNone(document, "no web document in the window's accessibility tree")
        self.assertEqual(document["name"], "Morvane Desktop")
        self.assertIsNotNone(shown.heading("h1", "Morvane Desktop"),
                             f"headings: {[(h['tag'], h['text']) for h in shown.headings()]}")
        # The version span sits inside the Updates heading, so the heading's
        # text is "Updates " followed by the span's "v" and the version.
        self.assertIsNotNone(shown.heading("h2", "Updates v0.1.1"),
                             f"headings: {[(h['tag'], h['text']) for h in shown.headings()]}")
        self.assertIn(shown.text("updates"), page.UPDATE_STATUSES_WITHOUT_CHANNEL)
        self.assertEqual(shown.by_id("updates")["xml_roles"], "status")
        notifications = shown.by_id("notifications")
        self.assertEqual(notifications["role"], "check box")
        self.assertEqual(notifications["name"], "Show callback notifications")
        self.assertFalse(notifications["checked"], "notifications are on without a preferences file")
        # The Linux program words what it does on Linux, not Windows.
        self.assertEqual(shown.by_id("startup")["name"], "Launch at sign-in")
        notes = [node["text"] for node in shown.nodes if (node["text"] or "").startswith("Office pilot")]
        self.assertEqual(notes, ["Office pilot \u00b7 Debian package is not publisher-signed."])
        self.assertEqual(shown.text("error"), "", "an error shows on a clean start")
        self.assertEqual(shown.text("connection"), "")
        # Hidden while no update is held, so it is not in the tree at all.
        self.assertFalse([n for n in shown.nodes if n["id"] == "install"],
                         "the Restart to update button is exposed without a downloaded update")

    def test_first_update_check_runs_at_start(self):
        # Nobody presses "Check for updates": the start-up check alone reaches the (here
        # unreachable) channel and says so, within the manifest request's 30-second bound.
        session, _, _ = self.start_rendered()
        page.wait_for(session, "the start-up update check to end",
                      lambda p: p.text("updates") == page.UPDATE_STATUS_UNREACHABLE, timeout=45.0)
        session.assert_running()

    def test_first_start_writes_no_preferences(self):
        session, _, _ = self.start_rendered()
        # One more full read of the page, so the program has answered at
        # least two status calls before the folder is looked at.
        page.read(session)
        self.assertFalse(session.config_dir.exists(),
                         f"{session.config_dir} was created: {list(session.config_dir.parent.rglob('*'))}")
        config_home = session.config_dir.parent
        leftovers = [p for p in config_home.rglob("*") if re.search("preferences", p.name)]
        self.assertEqual(leftovers, [], "a preferences file was written on first start")


if __name__ == "__main__":
    main()
