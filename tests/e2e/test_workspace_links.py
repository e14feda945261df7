"""Links of a workspace page: which load in the window, which go to the desktop's handlers, which
go nowhere (demo/workspace/index.html names each by where it must end up).

The server listens on the other port, over plain HTTP and as the other host too, so a link the
program wrongly let load would show up in its log."""

import page
import workspace_window
from demo_workspace import OTHER_HOST, WORKSPACE_HOST, header
from e2e_case import E2ETestCase, main
from session import poll

ORIGIN = f"https://{WORKSPACE_HOST}"
# What the home page loads by itself: the page, its style and scripts, and its frame; and what its
# reminder push asks every 30 s: the callback list, and the report after each push, whose query
# says how the push went (demo/workspace/reminders.js).
HOME_RESOURCES = {"/", "/workspace.css", "/workspace.js", "/permissions.js", "/reminders.js", "/notice",
                  "/notice.js", "/reminders.json"}
PUSH_REPORT = "/reminders/pushed?"

HANDED_OVER = {
    "partner": f"https://{OTHER_HOST}/carriers",
    "other-port": f"{ORIGIN}:8443/saved",
    "tel-plain": "tel:+44-20-7946-0958",
    "tel-marks": "tel:(555) 010.0199",
    "tel-40": "tel:" + "0123456789" * 4,
    "mail-plain": "mailto:dispatch@workspace.morvane.test",
    "mail-254": "mailto:" + "a" * 241 + "@morvane.test",
}
GO_NOWHERE = ("plain-http", "with-user", "tel-41", "tel-letter", "tel-query", "tel-fragment",
              "mail-subject", "mail-no-at", "mail-comma", "mail-255")
# A link known to be handed over, followed last: once it arrives, the program has decided on
# every link followed before it.
SENTINEL = "tel-plain"


def other_requests(session) -> list[str]:
    """Requests of pages beyond the home page's own, as "scheme host path"."""
    return [f"{r['scheme']} {header(r, 'Host')} {r['path']}" for r in session.workspace.page_requests()
            if not (r["scheme"] == "https" and header(r, "Host") == WORKSPACE_HOST
                    and (r["path"] in HOME_RESOURCES or r["path"].startswith(PUSH_REPORT)))]


def wait_handed(session, count: int) -> list[str]:
    def enough():
        urls = session.handed_urls.urls()
        return urls if len(urls) >= count else None
    return poll(f"{count} link(s) to reach the desktop's handler", enough,
                describe=lambda: f"handed over: {session.handed_urls.urls()}")


class WorkspaceLinks(E2ETestCase):
    def test_another_page_of_the_workspace_loads_in_the_window(self):
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        page.act(session, "saved", "jump")
        workspace_window.wait_showing(session, "Saved work \u00b7 Morvane demo workspace")
        self.assertEqual(other_requests(session), [f"https {WORKSPACE_HOST} /saved"])
        self.assertEqual(session.handed_urls.urls(), [])

    def test_outside_links_are_handed_to_the_desktop_and_never_load(self):
        session = self.start(workspace=True)
        window = workspace_window.open_demo(session)
        # One key press each: the program hands out one link per gesture.
        for element in HANDED_OVER:
            page.press_from_keyboard(session, window, element)
        handed = wait_handed(session, len(HANDED_OVER))
        # Each hand-over starts a handler process of its own, so only the set is certain.
        self.assertEqual(sorted(handed), sorted(HANDED_OVER.values()))
        self.assertEqual(workspace_window.shown_title(session), workspace_window.DEMO_HOME_TITLE)
        self.assertEqual(other_requests(session), [])

    def test_links_that_fail_the_rules_go_nowhere(self):
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        for element in GO_NOWHERE:
            page.act(session, element, "jump")
        page.act(session, SENTINEL, "jump")
        wait_handed(session, 1)
        self.assertEqual(session.handed_urls.urls(), [HANDED_OVER[SENTINEL]])
        self.assertEqual(workspace_window.shown_title(session), workspace_window.DEMO_HOME_TITLE)
        self.assertEqual(other_requests(session), [])

    def test_a_redirect_to_another_origin_is_cancelled(self):
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        page.act(session, "away", "jump")
        # The redirect's target is another origin's https page, so it goes to the browser.
        self.assertEqual(wait_handed(session, 1), [f"https://{OTHER_HOST}/carriers?via=away"])
        self.assertEqual(other_requests(session), [f"https {WORKSPACE_HOST} /away"])
        self.assertEqual(session.workspace.requests("/away")[0]["status"], 302)
        self.assertEqual(workspace_window.shown_title(session), workspace_window.DEMO_HOME_TITLE)

    def test_a_redirect_to_a_data_url_leaves_the_user_on_the_workspace_page(self):
        session = self.start(workspace=True)
        workspace_window.open_demo(session)
        page.act(session, "to-data", "jump")
        # WebKit refuses the redirect itself, after committing the redirecting URL as an empty
        # document; the window goes back to the page it showed, which loads again.
        poll("the workspace page to load again after the refused redirect",
             lambda: len(session.workspace.requests("/")) == 2
             and workspace_window.shown_title(session) == workspace_window.DEMO_HOME_TITLE,
             describe=lambda: f"it shows {workspace_window.shown_title(session)!r}; "
                              f"requests: {session.workspace.summary()}")
        self.assertEqual(session.workspace.requests("/to-data")[0]["status"], 302)
        self.assertIn("note", [node["id"] for node in page.read(session).nodes], "the page is not the workspace's")
        self.assertEqual(session.handed_urls.urls(), [])
        self.assertEqual(other_requests(session), [f"https {WORKSPACE_HOST} /to-data"])


class EmbeddedFrames(E2ETestCase):
    FRAMES_TITLE = "Embedded frames \u00b7 Morvane demo workspace"
    PARTNER_CARD = f"https://{OTHER_HOST}/partner-card"

    def test_frames_load_as_the_page_asks_and_only_the_page_itself_is_judged(self):
        session = self.start(workspace=True)
        window = workspace_window.open_demo(session)
        page.act(session, "frames", "jump")
        workspace_window.wait_showing(session, self.FRAMES_TITLE)

        def shows(shown, element_id, text):
            return any(node["id"] == element_id and node["text"] == text for node in shown.nodes)
        # Another site's frame and an inline one render in place.
        page.wait_for(session, "the partner and the inline frame to render",
                      lambda shown: shows(shown, "partner-card-text", "Carrier details from the partner site.")
                      and shows(shown, "inline-card-text", "Written in place by the workspace page."))
        # The page's own link to the same partner page is judged: handed to the browser, the window
        # stays. Once it arrives, the frames' telephone and mail addresses were long decided:
        # neither went to the desktop.
        page.press_from_keyboard(session, window, "partner-top")
        self.assertEqual(wait_handed(session, 1), [self.PARTNER_CARD])
        self.assertEqual(session.handed_urls.urls(), [self.PARTNER_CARD])
        self.assertEqual(workspace_window.shown_title(session), self.FRAMES_TITLE)
        # The frame's request is the partner's only one: the link was refused before any.
        self.assertEqual(sorted(other_requests(session)),
                         [f"https {OTHER_HOST} /partner-card", f"https {WORKSPACE_HOST} /frames"])


class BoundedHandOffs(E2ETestCase):
    """However often a page asks, the desktop gets one link per click and one every few seconds
    with no click."""

    def handed_before_a_sentinel(self, session, window) -> list[str]:
        # A link followed from the keyboard after the flood: once it arrives, every request the
        # flood made has been decided.
        page.press_from_keyboard(session, window, SENTINEL)
        handed = wait_handed(session, 2)
        self.assertIn(HANDED_OVER[SENTINEL], handed)
        self.assertEqual(workspace_window.windows(session), [window])
        self.assertEqual(workspace_window.shown_title(session), workspace_window.DEMO_HOME_TITLE)
        return [url for url in handed if url != HANDED_OVER[SENTINEL]]

    def test_one_click_asking_for_twenty_windows_hands_out_one(self):
        session = self.start(workspace=True)
        window = workspace_window.open_demo(session)
        page.press_from_keyboard(session, window, "open-many")
        wait_handed(session, 1)
        self.assertEqual(self.handed_before_a_sentinel(session, window),
                         [f"https://{OTHER_HOST}/carriers?window=1"])
        self.assertEqual(other_requests(session), [])

    def test_twenty_navigations_no_click_started_hand_out_one(self):
        session = self.start(workspace=True)
        window = workspace_window.open_demo(session)
        page.press_from_keyboard(session, window, "visit-loop")
        page.wait_for(session, "the page to have navigated twenty times",
                      lambda shown: shown.text("visit-loop-status") == "done")
        handed = self.handed_before_a_sentinel(session, window)
        self.assertEqual(len(handed), 1, handed)
        self.assertTrue(handed[0].startswith(f"https://{OTHER_HOST}/carriers?visit="), handed)


if __name__ == "__main__":
    main()
