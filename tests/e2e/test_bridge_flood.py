"""A workspace page floods the program with reminder pushes: the windows still take a close request
and a second launch is still handed over while the flood runs, and every call is answered.

The page (tests/harness/flood_routes.py) keeps two thousand 60 KiB pushes unanswered at once for
90 s. Nothing here is timed but the flood itself: both must be served before it ends. How soon they
are served is bench/flood_bench.py's to measure. The program holds only a few of a page's calls at
a time, so the page must have been told "Command bridge busy" for some, and every call answered."""

import shutil
import tempfile
from pathlib import Path
from urllib.parse import parse_qs

import page
import workspace_window
import x11
from e2e_case import E2ETestCase, main
from session import poll

HARNESS = Path(__file__).resolve().parent.parent / "harness"
FLOOD_ROUTES = HARNESS / "flood_routes.py"
STARTED = "/flood/started"
FINISHED = "/flood/finished"
# Long enough for a loaded machine to serve a close and a second launch in a program that keeps
# up; a program that serves them only once the flood is over fails.
FLOOD_SECONDS = 90


def finished(session) -> list[dict]:
    """The page's reports that every call of its flood has been answered."""
    return [r for r in session.workspace.requests() if r["path"].startswith(FINISHED + "?")]


class BridgeFlood(E2ETestCase):
    def test_close_and_second_launch_are_served_while_a_page_floods(self):
        flags = Path(tempfile.mkdtemp(prefix="morvane-flood-"))
        self.addCleanup(shutil.rmtree, flags, True)
        go = flags / "go"
        # The server reads its settings from the environment it starts with.
        session = self.start(workspace=True, workspace_routes=(FLOOD_ROUTES,),
                             extra_env={"MORVANE_FLOOD_GO_FILE": str(go), "MORVANE_FLOOD_SECONDS": str(FLOOD_SECONDS),
                                        "MORVANE_FLOOD_IN_FLIGHT": "2000", "MORVANE_FLOOD_PAD_SHAPE": "numbers"})
        page.wait_rendered(session)
        workspace_window.open_from_settings(session)
        window = workspace_window.find(session)
        x11.wait_viewable(session, window, True, "once opened")

        go.touch()
        session.workspace.wait_for_request(STARTED, timeout=60)

        x11.request_close(session, window)
        x11.wait_viewable(session, window, False, "a close request during the flood", timeout=120)
        self.assertEqual(finished(session), [], "the flood ended before the close was served")

        self.assertEqual(session.launch_again(timeout=120), 0, session.log_tail("second-launch.log"))
        x11.wait_viewable(session, window, True, "handed a second launch during the flood", timeout=120)
        self.assertEqual(finished(session), [], "the flood ended before the hand-over was served")

        report = poll("every call of the flood to be answered", lambda: next(iter(finished(session)), None),
                      FLOOD_SECONDS + 120, describe=session.workspace.summary)
        counts = {name: int(values[0]) for name, values in parse_qs(report["path"].partition("?")[2]).items()}
        self.assertGreater(counts["busy"], 0, counts)
        self.assertGreater(counts["accepted"], 0, counts)
        self.assertEqual(counts["other"], 0, counts)
        self.assertEqual(counts["accepted"] + counts["busy"], counts["sent"], counts)
        session.assert_running()


if __name__ == "__main__":
    main()
