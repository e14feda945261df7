"""A workspace page asks for a permission: the user answers in a dialog of the window, once."""

import page
import workspace_window
from e2e_case import E2ETestCase, main
from session import poll

QUESTION = "workspace.morvane.test wants to show notifications."


def dialog_buttons(session) -> list[str]:
    return [node["name"] for node in page.read(session).nodes
            if node["role"] == "push button" and node["name"] in ("Allow", "Block")]


def wait_answer(session, expected: str) -> None:
    page.wait_for(session, f"the page to read {expected!r}",
                  lambda shown: shown.text("notify-permission") == expected)


class WorkspacePermissions(E2ETestCase):
    def ask_and_answer(self, button: str, answer: str) -> None:
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        page.press(session, "ask-notifications")
        poll("the permission dialog", lambda: sorted(dialog_buttons(session)) == ["Allow", "Block"],
             timeout=30, describe=session.log_tail)
        texts = [node["name"] for node in page.read(session).nodes] + \
                [node["text"] for node in page.read(session).nodes]
        self.assertIn(QUESTION, texts)
        page.act(session, f"button:{button}", "click")
        wait_answer(session, f"{answer} after 1")
        self.assertEqual(dialog_buttons(session), [], "the dialog stayed open")

        # Asked again: the answer holds, and nobody is asked twice.
        page.press(session, "ask-notifications")
        wait_answer(session, f"{answer} after 2")
        self.assertEqual(dialog_buttons(session), [])

    def test_allowed_once_is_allowed_until_the_program_ends(self):
        self.ask_and_answer("Allow", "granted")

    def test_blocked_once_is_blocked_until_the_program_ends(self):
        self.ask_and_answer("Block", "denied")


if __name__ == "__main__":
    main()
