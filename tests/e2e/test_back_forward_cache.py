"""Back to a workspace page that WebKit restores from its back/forward cache: the restored page is
the window's current document again, so its reminder push is accepted (tests/e2e/back_forward_routes.py
is the page). Were it taken for the document Back left, every push would be refused "Command not
allowed" until a reload, and the reminders would go stale with nothing shown."""

from __future__ import annotations

import urllib.parse
from pathlib import Path

import page
import workspace_window
from back_forward_routes import FIRST_TITLE, PUSHED_PATH, SECOND_TITLE
from e2e_case import E2ETestCase, main
from session import poll

ROUTES = Path(__file__).resolve().parent / "back_forward_routes.py"


def push_reports(session) -> list[dict]:
    """What the first page reported after each of its pushes: `result` ("accepted", or "refused: "
    and the program's message) and `shown` ("loaded", or "restored" from the cache)."""
    reports = []
    for request in session.workspace.requests():
        path, _, query = request["path"].partition("?")
        if path == PUSHED_PATH:
            fields = urllib.parse.parse_qs(query)
            reports.append({"result": fields["result"][0], "shown": fields["shown"][0]})
    return reports


def wait_for_reports(session, count: int) -> list[dict]:
    return poll(f"{count} push report(s) from the first page",
                lambda: (lambda found: found if len(found) >= count else None)(push_reports(session)),
                timeout=30, describe=lambda: f"requests: {session.workspace.summary()}")


class BackForwardCache(E2ETestCase):
    def test_a_page_back_from_the_cache_pushes_as_the_current_document(self):
        session = self.start(workspace=True, workspace_routes=(ROUTES,))
        page.wait_rendered(session)
        workspace_window.open_from_settings(session)
        window = workspace_window.find(session)
        workspace_window.wait_showing(session, FIRST_TITLE)
        # The page's push at its load, which no earlier document of the window could spoil.
        self.assertEqual(wait_for_reports(session, 1), [{"result": "accepted", "shown": "loaded"}])

        page.press_from_keyboard(session, window, "to-second")
        workspace_window.wait_showing(session, SECOND_TITLE)
        page.press_from_keyboard(session, window, "back")
        workspace_window.wait_showing(session, FIRST_TITLE)

        reports = wait_for_reports(session, 2)
        # Restored, not loaded again: WebKit kept the page, and the server saw it asked for once.
        self.assertEqual(reports[1]["shown"], "restored", reports)
        self.assertEqual(len(session.workspace.requests("/")), 1, session.workspace.summary())
        self.assertEqual(reports[1]["result"], "accepted", reports)
        self.assertEqual(len(reports), 2, reports)
        session.assert_running()


if __name__ == "__main__":
    main()
