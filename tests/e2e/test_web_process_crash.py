"""The page's web process dies: the settings window shows its page again by itself."""

import os
import signal
from pathlib import Path

import page
from e2e_case import E2ETestCase, main
from process_groups import group_members
from session import poll


def web_processes(session) -> list[int]:
    """The program's web processes: WebKit starts them in the program's own process group."""
    found = []
    for pid in group_members(session.app.pid):
        try:
            name = Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces"):
            found.append(pid)
    return found


class WebProcessCrash(E2ETestCase):
    def test_killed_web_process_is_followed_by_the_page_again(self):
        session, _, first = self.start_rendered()
        self.assertIsNotNone(first.heading("h1", "Morvane Desktop"))
        before = web_processes(session)
        self.assertTrue(before, "no web process found in the program's group")
        for pid in before:
            os.kill(pid, signal.SIGKILL)
        poll("a new web process", lambda: [p for p in web_processes(session) if p not in before],
             timeout=30, describe=session.log_tail)
        # The status is read anew by the reloaded page, so a rendered page is the page again.
        again = page.wait_rendered(session)
        self.assertIsNotNone(again.heading("h1", "Morvane Desktop"))
        session.assert_running()


if __name__ == "__main__":
    main()
