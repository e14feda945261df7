"""The workspace window against the demo workspace: opening it, new-window requests, Ctrl+K.

Each test runs in a private network in which the demo workspace (demo/) is the workspace
origin; the server's request log and the desktop's recording link handler show what the
program let load and what it handed over."""

import page
import workspace_window
import x11
from demo_workspace import WORKSPACE_HOST, header
from e2e_case import E2ETestCase, main
from session import poll

ORIGIN = f"https://{WORKSPACE_HOST}"
LOOKUP_TITLE = "Carrier lookup \u00b7 Morvane demo workspace"


class WorkspaceWindow(E2ETestCase):
    def test_open_morvane_builds_the_window_on_the_workspace_root(self):
        session = self.start(workspace=True)
        page.wait_rendered(session)
        self.assertEqual(workspace_window.windows(session), [], "a workspace window exists before it is asked for")
        self.assertEqual(session.workspace.page_requests(), [], "the workspace was fetched before it was opened")

        window = workspace_window.open_demo(session)
        info = x11.window_info(session, window)
        self.assertEqual(info["map_state"], "IsViewable")
        self.assertEqual((info["width"], info["height"]), (1280, 820))
        self.assertEqual(info["min_size"], (850, 600))
        self.assertEqual(session.run_tool(["xdotool", "getwindowname", str(window)]).stdout.strip(), "Morvane")
        root = session.workspace.requests("/")
        self.assertEqual([(r["scheme"], r["port"], r["method"]) for r in root], [("https", 443, "GET")])

        # A second press brings the same window forward and reloads nothing.
        workspace_window.open_from_settings(session)
        x11.wait_shown_and_focused(session, window, "after a second Open Morvane")
        self.assertEqual(workspace_window.windows(session), [window])
        self.assertEqual(len(session.workspace.requests("/")), 1, session.workspace.summary())

    def test_on_a_small_screen_the_windows_fit_it_and_keep_their_least_sizes(self):
        # No window manager and no panel: the work area is the whole screen.
        session = self.start(workspace=True, screen="1024x700x24")
        settings = x11.find_window(session)
        page.wait_rendered(session)
        info = x11.window_info(session, settings)
        self.assertEqual((info["width"], info["height"]), (780, 640), "the settings window fitted already")
        window = workspace_window.open_demo(session)
        info = x11.window_info(session, window)
        self.assertEqual((info["width"], info["height"]), (1024, 700))
        self.assertEqual(info["min_size"], (850, 600))

    def test_new_window_requests_open_no_window_and_hand_passing_links_over(self):
        session = self.start(workspace=True)
        window = workspace_window.open_demo(session)
        frames_before = [f["name"] for f in page.read(session).snapshot["frames"]]
        self.assertEqual(frames_before, ["Morvane Desktop", "Morvane"])

        page.act(session, "blank-http", "jump")  # target=_blank to plain http: dropped
        # Each from a key press of its own: the program hands out one link per gesture.
        page.press_from_keyboard(session, window, "open-window")  # window.open('/saved?opened=script')
        page.press_from_keyboard(session, window, "blank-saved")  # target=_blank to /saved?opened=blank-link
        expected = [f"{ORIGIN}/saved?opened=blank-link", f"{ORIGIN}/saved?opened=script"]
        poll("both new-window requests to reach the desktop's handler",
             lambda: len(session.handed_urls.urls()) >= len(expected),
             describe=lambda: f"handed over: {session.handed_urls.urls()}")
        self.assertEqual(sorted(session.handed_urls.urls()), expected)

        self.assertEqual([f["name"] for f in page.read(session).snapshot["frames"]], frames_before)
        self.assertEqual(workspace_window.windows(session), [window])
        self.assertEqual(workspace_window.shown_title(session), workspace_window.DEMO_HOME_TITLE)
        # No window of the program's own loaded them either.
        self.assertEqual([r for r in session.workspace.requests() if r["path"].startswith("/saved")], [])

    def test_the_workspace_page_gets_no_desktop_control_and_its_frame_no_bridge(self):
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        shown = page.wait_for(session, "the page's bridge checks",
                              lambda p: p.text("bridge-check") != "not asked"
                              and p.text("frame-bridge") != "not looked")
        self.assertEqual(shown.text("bridge-check"), "desktop status refused: Command not allowed")
        self.assertEqual(shown.text("frame-bridge"), "none")

    def test_a_frame_the_page_writes_inline_renders_in_place(self):
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        page.wait_for(session, "the inline frame's text",
                      lambda shown: any(node["id"] == "inline-note-text"
                                        and node["text"] == "Written in place by the workspace page."
                                        for node in shown.nodes))
        self.assertEqual(session.handed_urls.urls(), [])

    def test_ctrl_k_follows_the_lookup_link_except_in_the_text_field(self):
        session = self.start(workspace=True)
        window = workspace_window.open_demo(session)
        # A new window is not given the focus without a window manager; a person clicks it.
        x11.give_focus(session, window)

        page.focus(session, "note")
        session.run_tool(["xdotool", "type", "--delay", "20", "ab"])
        x11.press_keys(session, "ctrl+k")
        session.run_tool(["xdotool", "type", "--delay", "20", "cd"])
        # Had Ctrl+K left the page, the last two letters would not have reached the field.
        page.wait_for(session, "the call note to hold every letter typed around Ctrl+K",
                      lambda shown: shown.text("note") == "abcd")
        self.assertEqual(workspace_window.shown_title(session), workspace_window.DEMO_HOME_TITLE)

        page.focus(session, "saved")
        x11.press_keys(session, "ctrl+k")
        workspace_window.wait_showing(session, LOOKUP_TITLE)
        lookups = session.workspace.requests("/lookup")
        self.assertEqual(len(lookups), 1, f"the field's Ctrl+K went to the lookup too: {session.workspace.summary()}")
        self.assertEqual(header(lookups[0], "Referer"), f"{ORIGIN}/")
        self.assertEqual(session.handed_urls.urls(), [])


if __name__ == "__main__":
    main()
