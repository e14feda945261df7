"""What pages may do: the settings page's policy, the bridge's reach into frames, and who may push
reminders.

Neither shows on screen, so the pages are asked from inside the program's own
event loop by page_security_host, built from the program's own start-up and
backend (see its header)."""

from __future__ import annotations

import json

from e2e_case import E2ETestCase, main
from session import poll


class PageSecurity(E2ETestCase):
    def test_policy_and_frames(self):
        session = self.start()

        def results():
            lines = (session.logs / "program.log").read_text(errors="replace").splitlines()
            found = {}
            for line in lines:
                key, _, payload = line.partition(" ")
                if key in ("blank", "settings", "framed", "elsewhere"):
                    found[key] = json.loads(payload)
            return found if len(found) == 4 else None

        found = poll("the page probes", results, timeout=90, describe=session.log_tail)
        blank, settings, framed, elsewhere = found["blank"], found["settings"], found["framed"], found["elsewhere"]

        # The window's first, blank document had the bridge object while the settings page was
        # loading, and called: the call was not taken for the page's.
        self.assertEqual(blank.get("href"), "about:blank", blank)
        self.assertEqual(blank.get("bridge"), "object", blank)
        self.assertFalse(settings["status"]["notifications"])

        # Names are matched byte for byte, NULs and lone surrogates included, and argument text
        # far above what any call needs is refused unread.
        self.assertEqual(settings["odd"], {
            "nul": "refused: Command not allowed",
            "trailingNul": "refused: Command not allowed",
            "loneSurrogate": "refused: Command not allowed",
            "oversized": "refused: Invalid arguments",
        })
        # The settings window loads nothing but its own page.
        self.assertTrue(settings["stayed"])

        # The settings page: the bridge works, inline script and frames are stopped by its policy.
        self.assertEqual(settings["bridge"], "object")
        self.assertFalse(settings["inlineScriptRan"])
        self.assertIn("script-src", " ".join(settings["violations"]))
        self.assertIn("frame-src", " ".join(settings["violations"]))
        self.assertEqual(settings["status"]["version"], "0.1.1")

        # A page that may hold frames: only its top-level document sees the bridge, and a page the
        # capabilities do not name is refused before any command runs.
        self.assertEqual(framed["top"], "object")
        self.assertEqual(framed["frame"], "undefined")
        self.assertEqual(framed["frameWebkit"], "undefined")
        self.assertEqual(framed["call"], "refused: Command not allowed")
        self.assertEqual(framed["sync"], "refused: Command not allowed")

        # The reminder push from a page of another origin, in a window labelled as the workspace's:
        # refused before the command runs, although the list itself would pass.
        self.assertEqual(elsewhere["href"], "data:text/html,<!DOCTYPE html><title>elsewhere</title>", elsewhere)
        self.assertEqual(elsewhere["bridge"], "object")
        self.assertEqual(elsewhere["sync"], "refused: Command not allowed")


if __name__ == "__main__":
    main()
