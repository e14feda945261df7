"""The tray item as a panel sees it, and what its two menu items do."""

from pathlib import Path

import tray
import x11
from e2e_case import E2ETestCase, main

EXPECTED_LABELS = ["Show Morvane", "Settings / update / quit\u2026"]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def runtime_folder_is_a_file(session) -> None:
    # As good as a read-only runtime folder (which a root test run cannot make): nothing can be
    # created below it.
    blocker = session.root / "runtime-is-a-file"
    blocker.write_bytes(b"")
    session.env["XDG_RUNTIME_DIR"] = str(blocker)


class TrayMenu(E2ETestCase):
    def test_item_has_title_and_two_plain_menu_entries(self):
        session, _, _ = self.start_rendered()
        item = tray.wait_for_item(session)
        self.addCleanup(item.close)
        self.assertEqual(str(item.property("Title")), "Morvane")
        self.assertEqual(str(item.property("Status")), "Active")
        # No text beside the icon, only the image.
        self.assertEqual(str(item.property("XAyatanaLabel")), "")
        icon = Path(str(item.property("IconName")))
        self.assertTrue(icon.is_absolute() and icon.is_file(), f"tray icon {icon} is not a file")
        width, height = session.run_tool(["identify", "-format", "%m %w %h", str(icon)]).stdout.split()[1:]
        self.assertEqual(width, height, "the tray icon is not square")
        self.assertEqual(icon.read_bytes()[:8], PNG_SIGNATURE)
        entries = item.menu_items()
        self.assertEqual([entry["label"] for entry in entries], EXPECTED_LABELS)
        for entry in entries:
            with self.subTest(label=entry["label"]):
                self.assertEqual(entry["type"], "standard", "separator or other non-plain entry")
                self.assertTrue(entry["enabled"])
                self.assertTrue(entry["visible"])
                self.assertEqual(entry["toggle_type"], "", "entry is a check or radio item")
                self.assertEqual(entry["submenu_items"], 0, "entry has a submenu")

    def test_each_menu_entry_shows_hidden_window(self):
        session, window, _ = self.start_rendered()
        item = tray.wait_for_item(session)
        self.addCleanup(item.close)
        entries = {entry["label"]: entry["id"] for entry in item.menu_items()}
        self.assertEqual(sorted(entries), sorted(EXPECTED_LABELS))
        for label in EXPECTED_LABELS:
            with self.subTest(label=label):
                x11.close_and_wait_hidden(session, window)
                item.click(entries[label])
                x11.wait_shown_and_focused(session, window, f"after choosing {label!r} in the tray menu")
                session.assert_running()

    def test_unusable_runtime_folder_still_gives_window_and_tray(self):
        session = self.start(before_launch=runtime_folder_is_a_file)
        window = x11.find_window(session)
        x11.wait_viewable(session, window, True, "at start")
        item = tray.wait_for_item(session)
        self.addCleanup(item.close)
        icon = Path(str(item.property("IconName")))
        self.assertTrue(icon.is_absolute() and icon.is_file(), f"tray icon {icon} is not a file")
        self.assertEqual(icon.read_bytes()[:8], PNG_SIGNATURE)
        # The tray is a working way back, not just an image.
        entries = {entry["label"]: entry["id"] for entry in item.menu_items()}
        x11.close_and_wait_hidden(session, window)
        item.click(entries["Show Morvane"])
        x11.wait_shown_and_focused(session, window, "after choosing Show Morvane in the tray menu")


if __name__ == "__main__":
    main()
