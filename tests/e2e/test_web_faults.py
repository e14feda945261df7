"""What a hostile workspace page cannot make the program do (tests/e2e/web_fault_routes.py is the
page): write or remove the user's files through a download, send a request in clear text, have a
frame a click added judged as the whole window, or hand links to the desktop for as long as it
runs."""

from __future__ import annotations

import time
from pathlib import Path

import page
import workspace_window
from demo_workspace import OTHER_HOST, WORKSPACE_HOST, header
from e2e_case import E2ETestCase, main
from session import poll

ROUTES = Path(__file__).resolve().parent / "web_fault_routes.py"
FAULTS_TITLE = "Faults"
SAVE_TITLE = "Save download"
MINE = b"the user's own contract\n"


def user_dirs(session) -> Path:
    """Names a Downloads folder in the session's home, as a desktop's user-dirs.dirs does."""
    home = Path(session.env["HOME"])
    downloads = home / "Downloads"
    downloads.mkdir()
    config = Path(session.env["XDG_CONFIG_HOME"])
    (config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    return downloads


def files_under(folder: Path) -> dict[str, bytes]:
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()
}

class WebFaults(E2ETestCase):
    def open_faults(self, **kwargs):
        holder = {}

        def prepare(session):
            holder["downloads"] = user_dirs(session)
            (holder["downloads"] / "contract.pdf").write_bytes(MINE)
        session = self.start(workspace=True, workspace_routes=(ROUTES,), before_launch=prepare, **kwargs)
        page.wait_rendered(session)
        workspace_window.open_from_settings(session)
        window = workspace_window.find(session)
        workspace_window.wait_showing(session, FAULTS_TITLE)
        return session, window, holder["downloads"]

    def save_dialogs(self, session) -> list[int]:
        found = session.run_tool(["xdotool", "search", "--all", "--pid", str(session.app.pid), "--name",
                                  f"^{SAVE_TITLE}$"], check=False)
        return [int(line) for line in found.stdout.split()]

    def test_a_frame_a_click_adds_loads_in_place(self):
        session, window, _ = self.open_faults()
        page.press_from_keyboard(session, window, "add-frame")
        page.wait_for(session, "the partner frame to render in place",
                      lambda shown: any(node["id"] == "partner-card-text" for node in shown.nodes))
        self.assertEqual(workspace_window.shown_title(session), FAULTS_TITLE)
        self.assertEqual(session.handed_urls.urls(), [])

    def test_a_download_from_another_sites_frame_writes_and_removes_nothing(self):
        session, window, downloads = self.open_faults()
        home = Path(session.env["HOME"])
        before = files_under(home)
        page.press_from_keyboard(session, window, "add-download-frame")
        poll("the partner frame's attachment to be answered",
             lambda: session.workspace.requests("/contract.pdf", host=OTHER_HOST))
        # Time for a download to have been written, had one started.
        time.sleep(3)
        self.assertEqual(files_under(home), before)
        self.assertEqual((downloads / "contract.pdf").read_bytes(), MINE)
        self.assertEqual(self.save_dialogs(session), [])
        session.assert_running()

    def test_a_workspace_download_writes_nothing_until_the_user_answers(self):
        session, window, downloads = self.open_faults()
        home = Path(session.env["HOME"])
        before = files_under(home)
        page.press_from_keyboard(session, window, "download-here")
        poll("the save dialog", lambda: next(iter(self.save_dialogs(session)), None))
        # The attachment has arrived, and nothing is written while the user decides.
        session.workspace.wait_for_request("/contract.pdf")
        time.sleep(2)
        self.assertEqual(files_under(home), before)
        self.assertEqual((downloads / "contract.pdf").read_bytes(), MINE)
        self.assertEqual(workspace_window.shown_title(session), FAULTS_TITLE)

    def test_a_plain_http_navigation_makes_no_request(self):
        session, window, _ = self.open_faults()
        page.press_from_keyboard(session, window, "to-http")
        # Then a frame the page adds: once it has rendered, the earlier click was long decided.
        page.press_from_keyboard(session, window, "add-frame")
        page.wait_for(session, "the partner frame to render",
                      lambda shown: any(node["id"] == "partner-card-text" for node in shown.nodes))
        clear = [r for r in session.workspace.requests() if r["scheme"] == "http" or r["port"] == 80]
        self.assertEqual(clear, [])
        self.assertEqual(workspace_window.shown_title(session), FAULTS_TITLE)
        self.assertEqual(session.handed_urls.urls(), [])

    def test_a_script_that_keeps_leaving_gets_a_few_hand_offs_then_none(self):
        session, window, _ = self.open_faults()
        page.press_from_keyboard(session, window, "loop")
        page.wait_for(session, "the loop to run", lambda shown: shown.text("loop-status") == "running")
        # Three hand-offs 5 s apart, then none however long the page keeps asking.
        time.sleep(25)
        handed = session.handed_urls.urls()
        self.assertEqual(len(handed), 3, handed)
        self.assertTrue(all(url.startswith(f"https://{OTHER_HOST}/carriers?visit=") for url in handed), handed)
        self.assertEqual(workspace_window.shown_title(session), FAULTS_TITLE)
        self.assertEqual([r for r in session.workspace.requests() if header(r, "Host") == OTHER_HOST], [])
        self.assertEqual(workspace_window.windows(session), [window])


if __name__ == "__main__":
    main()
