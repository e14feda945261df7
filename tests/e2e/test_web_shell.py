"""The workspace window as a web shell: signed in across restarts, a browser's keys, spelling, and
the program's own page while the workspace cannot be reached.

Each test runs in a private network in which the demo workspace is the workspace origin, its root
replaced by the page of web_shell_routes.py beside this file; the server's request log holds what
the window fetched and what the page reported."""

from __future__ import annotations

import os
import stat
import subprocess
import time
import urllib.parse
from pathlib import Path

import page
import screenshot
import workspace_window
import x11
from demo_workspace import WORKSPACE_HOST, header
from e2e_case import E2ETestCase, main
from session import SessionError, poll
from web_shell_routes import FIND_WORD, HOME_TITLE, SECOND_TITLE, SESSION_COOKIE

HERE = Path(__file__).resolve().parent
ROUTES = (HERE / "web_shell_routes.py",)
ORIGIN = f"https://{WORKSPACE_HOST}"
UNREACHABLE_TITLE = "Workspace unreachable \u00b7 Morvane"
NO_ANSWER = "The workspace did not answer."
SETTINGS_GROUND = (0xEE, 0xF1, 0xEF)  # ui/styles.css, --ground
# The longest pause between two retries (workspace/unreachable.hpp), and what a load takes on top.
RETRY_BOUND = 30.0
LOAD_TIME = 10.0
# The misspelt field, where the page puts it (web_shell_routes.py), in the window's pixels.
MISSPELT_FIELD = (20, 20, 480, 60)
MISSPELT_WORD = ("60", "36")  # the first word typed into it
SIGN_IN_LINK = ("45", "225")
# The user's locale decides the spelling language; Debian's hunspell-en-us has the dictionary.
ENGLISH = {"LANG": "en_US.UTF-8", "LANGUAGE": "en_US"}
SPELT_FIELD = (20, 100, 480, 60)


def open_shell(session) -> int:
    page.wait_rendered(session)
    workspace_window.open_from_settings(session)
    window = workspace_window.find(session)
    workspace_window.wait_showing(session, HOME_TITLE)
    # A new window is not given the focus without a window manager; a person clicks it.
    x11.give_focus(session, window)
    return window


def reports(session, name: str) -> list[str]:
    """What the page reported under `name`, in order."""
    found = []
    for request in session.workspace.requests():
        path, _, query = request["path"].partition("?")
        if path == "/report":
            found += urllib.parse.parse_qs(query).get(name, [])
    return found


def page_loads(session, path: str = "/") -> int:
    return len(session.workspace.requests(path))


def red_pixels(shot: Path, area: tuple[int, int, int, int]) -> int:
    """How many pixels of `area` (x, y, width, height) are the red of a spelling mark."""
    x, y, width, height = area
    raw = subprocess.run(["convert", str(shot), "-crop", f"{width}x{height}+{x}+{y}", "+repage", "rgb:-"],
                         capture_output=True, timeout=60, check=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3)
               if raw[i] > 170 and raw[i + 1] < 90 and raw[i + 2] < 90)


class SignedIn(E2ETestCase):
    def test_a_sign_in_cookie_is_sent_again_after_quitting_and_starting_again(self):
        session = self.start(workspace=True, workspace_routes=ROUTES)
        window = open_shell(session)
        self.assertIsNone(header(session.workspace.requests("/")[0], "Cookie"))
        page.press_from_keyboard(session, window, "ws-sign-in")
        session.workspace.wait_for_request("/sign-in")
        poll("the page after signing in", lambda: page_loads(session) >= 2,
             describe=lambda: session.workspace.summary())
        self.assertEqual(header(session.workspace.requests("/")[1], "Cookie"), SESSION_COOKIE)

        settings = x11.find_window(session)
        page.press_from_keyboard(session, settings, "quit")
        page.confirm(session, settings)
        self.assertEqual(session.wait_exited(), 0, session.log_tail())

        # One data folder, the web view's own, and none of it readable by anyone else.
        folder = Path(session.env["XDG_DATA_HOME"]) / "app.morvane.desktop"
        store = folder / "cookies.sqlite"
        self.assertTrue(store.is_file(), sorted(p.name for p in folder.iterdir()))
        self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(store.stat().st_mode), 0o600)
        self.assertIn(SESSION_COOKIE.split("=")[1].encode(), store.read_bytes())

        before = page_loads(session)
        session.launch()
        open_shell(session)
        self.assertEqual(header(session.workspace.requests("/")[before], "Cookie"), SESSION_COOKIE)


class BrowserKeys(E2ETestCase):
    def test_reload_back_forward_and_the_keys_the_page_keeps(self):
        session = self.start(workspace=True, workspace_routes=ROUTES)
        window = open_shell(session)

        for keys in ("F5", "ctrl+r"):
            loads = page_loads(session)
            x11.press_keys(session, keys)
            poll(f"{keys} to load the page again", lambda: page_loads(session) == loads + 1,
                 describe=lambda: session.workspace.summary())
            workspace_window.wait_showing(session, HOME_TITLE)

        # A key the page handles is the page's: F5 in the field that keeps it reloads nothing.
        loads = page_loads(session)
        page.focus(session, "ws-keeper")
        x11.press_keys(session, "F5")
        poll("the page to report the F5 it kept", lambda: reports(session, "kept") == ["F5"],
             describe=lambda: session.workspace.summary())
        time.sleep(2)
        self.assertEqual(page_loads(session), loads, "the page's own F5 reloaded it")
        # Ctrl+K is the page's too: nothing of the shell's happens.
        x11.press_keys(session, "ctrl+k")
        time.sleep(1)
        self.assertEqual(page_loads(session), loads)

        page.press_from_keyboard(session, window, "ws-to-second")
        workspace_window.wait_showing(session, SECOND_TITLE)
        x11.press_keys(session, "alt+Left")
        workspace_window.wait_showing(session, HOME_TITLE)
        x11.press_keys(session, "alt+Right")
        workspace_window.wait_showing(session, SECOND_TITLE)
        # The mouse's back and forward buttons.
        session.run_tool(["xdotool", "mousemove", "--window", str(window), "400", "400", "click", "8"])
        workspace_window.wait_showing(session, HOME_TITLE)
        session.run_tool(["xdotool", "click", "9"])
        workspace_window.wait_showing(session, SECOND_TITLE)
        session.run_tool(["xdotool", "click", "8"])
        workspace_window.wait_showing(session, HOME_TITLE)
        # Alt+Right in the field that keeps it stays the page's: no forward.
        page.focus(session, "ws-keeper")
        x11.press_keys(session, "alt+Right")
        poll("the page to report the Alt+Right it kept", lambda: "Alt+Right" in reports(session, "kept"),
             describe=lambda: session.workspace.summary())
        time.sleep(2)
        self.assertEqual(workspace_window.shown_title(session), HOME_TITLE)
        self.assertEqual(session.handed_urls.urls(), [])

    def test_zoom_find_and_print(self):
        session = self.start(workspace=True, workspace_routes=ROUTES)
        window = open_shell(session)
        poll("the page's first width", lambda: reports(session, "width"), describe=lambda: session.workspace.summary())
        full = int(reports(session, "width")[-1])

        def width_becomes(expected: int, why: str):
            poll(why, lambda: reports(session, "width") and abs(int(reports(session, "width")[-1]) - expected) <= 1,
                 describe=lambda: f"widths reported: {reports(session, 'width')}")

        x11.press_keys(session, "ctrl+plus")
        width_becomes(round(full / 1.1), "Ctrl+plus to zoom in one step")
        x11.press_keys(session, "ctrl+equal")
        width_becomes(round(full / 1.25), "Ctrl+= to zoom in one more")
        x11.press_keys(session, "ctrl+0")
        width_becomes(full, "Ctrl+0 to reset the zoom")
        x11.press_keys(session, "ctrl+minus")
        width_becomes(round(full / 0.9), "Ctrl+minus to zoom out")
        session.run_tool(["xdotool", "mousemove", "--window", str(window), "600", "500",
                          "keydown", "ctrl", "click", "4", "keyup", "ctrl"])
        width_becomes(full, "Ctrl+wheel up to zoom back in")

        # Find in page: the bar opens focused, and what is typed there is found and selected.
        x11.press_keys(session, "ctrl+f")
        session.run_tool(["xdotool", "type", "--delay", "30", FIND_WORD])
        poll("the word to be found", lambda: FIND_WORD in reports(session, "selected"),
             describe=lambda: f"selections reported: {reports(session, 'selected')}")
        x11.press_keys(session, "Escape")

        # Print: the print dialog, which Escape closes again.
        x11.press_keys(session, "ctrl+p")

        def print_dialogs():
            result = session.run_tool(["xdotool", "search", "--all", "--pid", str(session.app.pid),
                                       "--onlyvisible", "--name", "^Print$"], check=False)
            return [int(line) for line in result.stdout.split()]
        dialog = poll("the print dialog", lambda: next(iter(print_dialogs()), None), timeout=30)
        x11.screenshot(session, session.logs / "print-dialog.png")
        x11.give_focus(session, dialog)
        x11.press_keys(session, "Escape")
        poll("the print dialog to close", lambda: print_dialogs() == [], timeout=30)
        session.assert_running()


class Spelling(E2ETestCase):
    def test_a_misspelt_word_in_a_text_field_is_marked(self):
        session = self.start(workspace=True, workspace_routes=ROUTES, extra_env=ENGLISH)
        window = open_shell(session)
        page.focus(session, "ws-misspelt")
        session.run_tool(["xdotool", "type", "--delay", "30", "recieve teh mesage "])
        page.focus(session, "ws-spelt")
        session.run_tool(["xdotool", "type", "--delay", "30", "receive the message "])
        shot = session.logs / "spelling.png"
        artifacts = os.environ.get("MORVANE_E2E_ARTIFACTS")

        def marked():
            x11.screenshot(session, shot, window)
            return red_pixels(shot, MISSPELT_FIELD) > 20
        try:
            poll("the misspelt words to be underlined", marked, timeout=30, interval=1,
                 describe=lambda: f"red pixels: {red_pixels(shot, MISSPELT_FIELD)}")
        finally:
            if artifacts:
                Path(artifacts).mkdir(parents=True, exist_ok=True)
                (Path(artifacts) / "spelling.png").write_bytes(shot.read_bytes())
        self.assertEqual(red_pixels(shot, SPELT_FIELD), 0, "a word spelt right was marked")


def menu_items(session) -> list[str]:
    """The labels of the context menu on screen, if one is."""
    return [node["name"] for node in page.read(session).nodes
            if node["role"] in ("menu item", "check menu item") and node["showing"]]


class ContextMenu(E2ETestCase):
    def test_a_links_menu_and_a_misspelt_words_menu_offer_only_a_call_desks_entries(self):
        session = self.start(workspace=True, workspace_routes=ROUTES, extra_env=ENGLISH)
        window = open_shell(session)
        # A right click on the "Sign in" link (web_shell_routes.py places it).
        session.run_tool(["xdotool", "mousemove", "--window", str(window), *SIGN_IN_LINK, "click", "3"])
        items = poll("the link's context menu", lambda: menu_items(session) or None)
        # WebKit's own menu also offers Open Link, Open Link in New Window, Download Linked File.
        self.assertEqual(items, ["Copy Link Location"])
        x11.press_keys(session, "Escape")
        poll("the menu to close", lambda: menu_items(session) == [])

        page.focus(session, "ws-misspelt")
        session.run_tool(["xdotool", "type", "--delay", "30", "recieve "])
        session.run_tool(["xdotool", "mousemove", "--window", str(window), *MISSPELT_WORD, "click", "3"])
        items = poll("the misspelt word's context menu", lambda: menu_items(session) or None)
        self.assertIn("receive", items, "no spelling suggestion")
        for kept in ("Cut", "Copy", "Paste", "Select All"):
            self.assertIn(kept, items)
        self.assertNotIn("Inspect Element", items)
        x11.press_keys(session, "Escape")


class Unreachable(E2ETestCase):
    def test_the_programs_page_stands_in_until_the_workspace_is_back(self):
        session = self.start(workspace=True, workspace_routes=ROUTES)
        window = open_shell(session)
        session.workspace.stop()
        x11.press_keys(session, "F5")
        workspace_window.wait_showing(session, UNREACHABLE_TITLE)
        shown = page.read(session)
        self.assertEqual(shown.text("unreachable-reason"), NO_ANSWER)
        self.assertEqual(shown.by_id("try-again")["text"], "Try again")
        # Drawn in the settings page's look: its ground fills the window.
        folder = Path(os.environ.get("MORVANE_E2E_ARTIFACTS") or session.logs)
        screenshot.capture_painted(session, window, folder / "workspace-unreachable.png", SETTINGS_GROUND,
                                   "the program's page")

        # It keeps trying by itself, and keeps showing its page while the workspace is away.
        time.sleep(8)
        workspace_window.wait_showing(session, UNREACHABLE_TITLE)
        loads = page_loads(session)
        session.workspace.start_again()
        started = time.monotonic()
        workspace_window.wait_showing(session, HOME_TITLE, timeout=RETRY_BOUND + LOAD_TIME)
        self.assertLessEqual(time.monotonic() - started, RETRY_BOUND + LOAD_TIME)
        self.assertEqual(page_loads(session), loads + 1, session.workspace.summary())

    def test_try_again_loads_the_page_that_failed(self):
        session = self.start(workspace=True, workspace_routes=ROUTES)
        window = open_shell(session)
        page.press_from_keyboard(session, window, "ws-to-second")
        workspace_window.wait_showing(session, SECOND_TITLE)
        session.workspace.stop()
        x11.press_keys(session, "F5")
        workspace_window.wait_showing(session, UNREACHABLE_TITLE)
        session.workspace.start_again()
        page.press_from_keyboard(session, window, "try-again")
        workspace_window.wait_showing(session, SECOND_TITLE, timeout=10)
        self.assertEqual(session.handed_urls.urls(), [])


if __name__ == "__main__":
    main()
