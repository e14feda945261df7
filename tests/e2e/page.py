"""The settings page as assistive technology sees it."""

from __future__ import annotations

import x11
from session import Session, SessionError, poll

LOADING_TEXT = "Checking desktop status\u2026"
GENERIC_ERROR = "This action could not finish. Check your connection and try again."

# The update status of a session whose update channel cannot be reached (every session but one in
# the private network of the demo workspace): the first text, then the start-up check's two.
UPDATE_STATUS_INITIAL = "Automatic updates enabled for the office pilot channel."
UPDATE_STATUS_CHECKING = "Checking for a desktop update\u2026"
UPDATE_STATUS_UNREACHABLE = "Update service unavailable. Morvane can still be used; updates will retry."
UPDATE_STATUSES_WITHOUT_CHANNEL = (UPDATE_STATUS_INITIAL, UPDATE_STATUS_CHECKING, UPDATE_STATUS_UNREACHABLE)


class Page:
    def __init__(self, snapshot: dict):
        self.snapshot = snapshot
        self.nodes = snapshot["nodes"]

    def by_id(self, element_id: str) -> dict:
        matches = [node for node in self.nodes if node["id"] == element_id]
        if len(matches) != 1:
            raise SessionError(f"expected one page element with id {element_id!r}, found {len(matches)}")
        return matches[0]

    def text(self, element_id: str) -> str:
        return self.by_id(element_id)["text"] or ""

    def headings(self) -> list[dict]:
        return [node for node in self.nodes if node["role"] == "heading"]

    def heading(self, level_tag: str, text: str) -> dict | None:
        return next((node for node in self.headings() if node["tag"] == level_tag and node["text"] == text), None)

    def document(self) -> dict | None:
        return next((node for node in self.nodes if node["role"] == "document web"), None)


def read(session: Session) -> Page:
    session.assert_running()
    return Page(session.probe_page("snapshot", str(session.app.pid)))


def _has_status(session: Session):
    session.assert_running()
    snapshot = session.probe_page("snapshot", str(session.app.pid))
    if not snapshot["found"]:
        return None
    page = Page(snapshot)
    updates = [node for node in page.nodes if node["id"] == "updates"]
    if updates and updates[0]["text"] and updates[0]["text"] != LOADING_TEXT:
        return page
    return None


def wait_rendered(session: Session, timeout: float = 60.0) -> Page:
    """Waits until the page has applied its first status from the program."""
    last = {}

    def probe():
        page = _has_status(session)
        last["page"] = page
        return page

    def describe():
        try:
            snapshot = session.probe_page("snapshot", str(session.app.pid))
            summary = [f"{n['role']}#{n['id']}={n['text']!r}" for n in snapshot["nodes"] if n["id"]]
        except SessionError as error:
            summary = [str(error)]
        return f"page elements: {summary}; {session.log_tail()}"

    return poll("the settings page to show its first status", probe, timeout, interval=0.5, describe=describe)


def act(session: Session, element_id: str, action: str, window_role: str | None = None) -> None:
    """Runs `action` of the element; with `window_role`, one in a window of that role only (a
    native dialog's button as "button:<its label>", in an "alert" over a "file chooser")."""
    where = (window_role,) if window_role else ()
    result = session.probe_page("act", str(session.app.pid), element_id, action, *where)
    if not result.get("done"):
        raise SessionError(f"could not {action} #{element_id}: {result.get('reason', 'the action reported failure')}")


def wait_for(session: Session, what: str, condition, timeout: float = 30.0) -> Page:
    """Polls the page until `condition(page)` holds."""
    seen = {}

    def probe():
        page = read(session)
        seen["page"] = page
        return page if condition(page) else None

    def describe():
        page = seen.get("page")
        if page is None:
            return session.log_tail()
        summary = [f"{n['role']}#{n['id']}={n['text']!r} checked={n['checked']}" for n in page.nodes if n["id"]]
        return f"page elements: {summary}"

    return poll(what, probe, timeout, interval=0.5, describe=describe)


def wait_update_status(session: Session, text: str, timeout: float = 60.0) -> Page:
    """Waits until the update status reads `text`; a check's outcome shows at the page's next
    refresh, 15 s at most after the check ended."""
    return wait_for(session, f"the update status to read {text!r}", lambda shown: shown.text("updates") == text,
                    timeout)


def toggle(session: Session, element_id: str) -> None:
    """Clicks a check box through whichever action it offers now (check or uncheck)."""
    actions = read(session).by_id(element_id)["actions"]
    wanted = [name for name in actions if name in ("check", "uncheck", "click", "press")]
    if not wanted:
        raise SessionError(f"#{element_id} offers no way to toggle it: {actions}")
    act(session, element_id, wanted[0])


def press(session: Session, element_id: str) -> None:
    """Clicks a button through whichever action it offers (press or click)."""
    actions = read(session).by_id(element_id)["actions"]
    wanted = [name for name in actions if name in ("press", "click")]
    if not wanted:
        raise SessionError(f"#{element_id} offers no way to press it: {actions}")
    act(session, element_id, wanted[0])


def focus(session: Session, element_id: str) -> None:
    """Gives the page element the keyboard focus, as a click or Tab would."""
    act(session, element_id, "focus")


def press_from_keyboard(session: Session, window: int, element_id: str) -> None:
    """Presses a button, or follows a link, of the page in `window` from the keyboard: a key press
    the window receives, as a person's is. For a button that asks a question first: the page then
    waits for the answer, which a pressed accessible action would wait for too."""
    focus(session, element_id)
    x11.give_focus(session, window)
    x11.press_keys(session, "Return")


def confirm(session: Session, window: int) -> None:
    """Answers the page's question with its default button, OK, from the keyboard. The question
    is a dialog of the window, and the page answers no one while it waits."""
    answer(session, window, "Return")


def answer(session: Session, window: int, key: str) -> int:
    """Answers the page's question with a key press in its dialog (Return for OK, Escape for
    Cancel) and returns the dialog, once it has gone."""
    question = x11.find_question(session, window)
    x11.screenshot(session, session.logs / "question.png", question)
    x11.give_focus(session, question)
    x11.press_keys(session, key)
    poll("the question to go", lambda: not x11.is_mapped(session, question), timeout=30,
         describe=session.log_tail)
    return question
