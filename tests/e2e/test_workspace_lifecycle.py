"""The workspace window over its life: hidden by its close button, brought back by the tray and
the shortcut, sent home by "Reconnect workspace" after the settings page asks first."""

import page
import tray
import workspace_window
import x11
from e2e_case import E2ETestCase, main
from session import poll

SAVED_TITLE = "Saved work · Morvane demo workspace"


def home_requests(session) -> int:
    return len(session.workspace.requests("/"))


class WorkspaceLifecycle(E2ETestCase):
    def test_closing_hides_it_and_the_tray_and_shortcut_bring_it_back(self):
        session = self.start(workspace=True)
        settings = x11.find_window(session)
        workspace = workspace_window.open_demo(session)
        item = tray.wait_for_item(session)
        self.addCleanup(item.close)
        show = {entry["label"]: entry["id"] for entry in item.menu_items()}["Show Morvane"]

        x11.close_and_wait_hidden(session, workspace)
        x11.wait_shown_and_focused(session, settings, "closing the workspace brings the settings forward")
        item.click(show)
        x11.wait_shown_and_focused(session, workspace, "after Show Morvane")

        x11.close_and_wait_hidden(session, workspace)
        x11.press_keys(session, "ctrl+shift+d")
        x11.wait_shown_and_focused(session, workspace, "after Ctrl+Shift+D")
        # Hidden and shown again, never rebuilt or reloaded.
        self.assertEqual(workspace_window.windows(session), [workspace])
        self.assertEqual(home_requests(session), 1)
        session.assert_running()

    def test_open_again_brings_the_hidden_window_forward_on_the_page_it_shows(self):
        session = self.start(workspace=True)
        workspace = workspace_window.open_demo(session)
        page.act(session, "saved", "jump")
        workspace_window.wait_showing(session, SAVED_TITLE)
        x11.close_and_wait_hidden(session, workspace)
        workspace_window.open_from_settings(session)
        x11.wait_shown_and_focused(session, workspace, "after Open Morvane again")
        self.assertEqual(workspace_window.shown_title(session), SAVED_TITLE)
        self.assertEqual(home_requests(session), 1)

    def test_reconnect_asks_first_then_takes_the_window_home(self):
        session = self.start(workspace=True)
        workspace = workspace_window.open_demo(session)
        page.act(session, "saved", "jump")
        workspace_window.wait_showing(session, SAVED_TITLE)
        x11.close_and_wait_hidden(session, workspace)
        settings = x11.find_window(session)
        page.press_from_keyboard(session, settings, "retry")
        page.confirm(session, settings)
        workspace_window.wait_showing(session, workspace_window.DEMO_HOME_TITLE)
        x11.wait_shown_and_focused(session, workspace, "after Reconnect workspace")
        self.assertEqual(home_requests(session), 2)
        self.assertEqual(workspace_window.windows(session), [workspace])

    def test_reconnect_before_any_open_builds_the_window(self):
        session = self.start(workspace=True)
        settings = x11.find_window(session)
        page.wait_rendered(session)
        page.press_from_keyboard(session, settings, "retry")
        page.confirm(session, settings)
        workspace = workspace_window.find(session)
        workspace_window.wait_showing(session, workspace_window.DEMO_HOME_TITLE)
        info = x11.window_info(session, workspace)
        self.assertEqual((info["width"], info["height"]), (1280, 820))


if __name__ == "__main__":
    main()
