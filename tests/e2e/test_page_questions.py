"""The settings page's questions (Reconnect, Quit) are asked in the program's name: a dialog of the
settings window titled "Morvane Desktop", with the page's own words and OK and Cancel, answered
from the keyboard as a person would."""

import page
import x11
from e2e_case import E2ETestCase, main
from session import poll

TITLE = "Morvane Desktop"
QUESTIONS = {
    "retry": "Reconnect reloads the workspace. Save any unsaved notes first. Continue?",
    "quit": "Save your work first. Quit Morvane? A downloaded update will be installed if available.",
}


def question_frame(session) -> dict | None:
    """The question as assistive technology sees it: its window (role, name) and what it holds."""
    shown = page.read(session)
    frames = [frame for frame in shown.snapshot["frames"] if frame["role"] in ("alert", "dialog")]
    if len(frames) != 1:
        return None
    return {"role": frames[0]["role"], "name": frames[0]["name"],
            "texts": {node["name"] for node in shown.nodes if node["role"] == "label"},
            "buttons": sorted(node["name"] for node in shown.nodes
                              if node["role"] == "push button" and node["name"] in ("OK", "Cancel"))}


class PageQuestions(E2ETestCase):
    def test_each_question_is_titled_with_the_programs_name_and_cancel_calls_nothing(self):
        session = self.start()
        settings = x11.find_window(session)
        page.wait_rendered(session)
        for button, text in QUESTIONS.items():
            with self.subTest(button):
                page.press_from_keyboard(session, settings, button)
                question = x11.find_question(session, settings)
                self.assertEqual(x11.transient_for(session, question), settings)
                seen = poll("the question in the accessibility tree", lambda: question_frame(session),
                            timeout=30, describe=session.log_tail)
                self.assertEqual(seen["name"], TITLE)
                self.assertIn(text, seen["texts"])
                self.assertEqual(seen["buttons"], ["Cancel", "OK"])
                page.answer(session, settings, "Escape")
                session.assert_running()
        # Cancelled, neither question did anything: no workspace window was built.
        self.assertEqual(page.read(session).text("error"), "")
        self.assertEqual(len([frame for frame in page.read(session).snapshot["frames"]]), 1)

    def test_ok_carries_the_question_out(self):
        session = self.start()
        settings = x11.find_window(session)
        page.wait_rendered(session)
        page.press_from_keyboard(session, settings, "quit")
        page.confirm(session, settings)
        self.assertEqual(session.wait_exited(), 0)


if __name__ == "__main__":
    main()
