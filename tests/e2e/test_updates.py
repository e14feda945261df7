"""The update path end to end, through the settings page as a person uses it.

The demo workspace's update channel (demo/update_channel.py) answers the way each test tells its
server to. The program asks the channel once at start-up and again when "Check for updates" is
clicked; the test reads the outcome from the page's update status, and from the server's request
log what the program fetched. The Linux program takes the channel's Linux entry, a Debian
package; run from a build folder it never installs one, so here "Restart to update" fails and
keeps the update held (test_package_update.py installs one for real).
"""

from __future__ import annotations

import harness_path  # noqa: F401  (puts the harness on sys.path)
import page
import x11
from demo_workspace import UPDATE_CHANNEL, header
from e2e_case import E2ETestCase, main
from session import Session, poll

CHECKING = page.UPDATE_STATUS_CHECKING
UP_TO_DATE = "Your desktop app is up to date."
SERVICE_UNAVAILABLE = page.UPDATE_STATUS_UNREACHABLE
NOT_TRUSTED = "Update download location is not trusted."
DOWNLOADING = "Downloading and verifying a desktop update\u2026"
DOWNLOAD_FAILED = "Update download or signature verification failed. Your installed app is unchanged."
NEWER = UPDATE_CHANNEL.newer_version()
VERIFIED = f"Version {NEWER} downloaded and verified. Save your work, then restart to update."

# The slow answers hold the program for its 30 s bound; this leaves room for a loaded machine.
SLOW_FAILURE_WAIT = 120
# An address no bus answers at: a launch given it finds no session bus at all.
NO_BUS = "unix:path=/nonexistent"
# The page shows a failed check's status at its next refresh, 15 s at most after the check ended.
STATUS_WAIT = 60


def install_shown(shown: page.Page) -> bool:
    """Whether "Restart to update" is on the page; while hidden it is not in the tree at all."""
    return any(node["id"] == "install" and node["showing"] for node in shown.nodes)


def channel_requests(session: Session, kind: str) -> list[dict]:
    return session.workspace.update_requests()[kind]


def wait_requested(session: Session, kind: str, count: int, timeout: float = 60.0) -> list[dict]:
    """The channel's requests of `kind`, once there are at least `count`."""
    def enough():
        seen = channel_requests(session, kind)
        return seen if len(seen) >= count else None
    return poll(f"{count} {kind} request(s)", enough, timeout, describe=lambda: f"requests: {session.workspace.summary()}")


class UpdateCase(E2ETestCase):
    def assert_requests(self, session: Session, installers: int | None) -> None:
        """Every manifest request asked for JSON and every installer request for bytes; the
        redirect's target was never asked for; `installers` is how many installer requests there
        were (None: one per manifest request)."""
        requests = session.workspace.update_requests()
        self.assertTrue(requests["manifest"])
        for request in requests["manifest"]:
            self.assertEqual((request["method"], header(request, "Accept")), ("GET", "application/json"), request)
        for request in requests["installer"]:
            self.assertEqual((request["method"], header(request, "Accept")), ("GET", "application/octet-stream"),
                             request)
        expected = len(requests["manifest"]) if installers is None else installers
        self.assertEqual(len(requests["installer"]), expected, session.workspace.summary())
        self.assertEqual(requests["moved manifest"], [], "the program followed the channel's redirect")

    def assert_still_running_without_update(self, session: Session) -> None:
        self.assertFalse(install_shown(page.read(session)), "Restart to update is offered")
        self.assertIsNone(session.installer_arguments(), "an installer was started")
        session.assert_running()


class UpdateOutcomes(UpdateCase):
    """What the status says after the start-up check and after "Check for updates"."""

    # The channel's answer, the status it ends in, and how many installer requests each check
    # makes (None: one each).
    CASES = (
        ("none", UP_TO_DATE, 0),
        ("same-version", UP_TO_DATE, 0),
        ("error", SERVICE_UNAVAILABLE, 0),
        ("redirect", SERVICE_UNAVAILABLE, 0),
        ("untrusted-url", NOT_TRUSTED, 0),
        ("tampered", DOWNLOAD_FAILED, None),
        # The program's own version's installer, as the channel signed it, offered as the next.
        ("replayed", DOWNLOAD_FAILED, None),
        # A channel that publishes only the Windows program offers this one nothing.
        ("windows-only", UP_TO_DATE, 0),
    )

    def test_each_channel_answer_ends_in_its_status_and_the_program_keeps_running(self):
        for scenario, status, installers in self.CASES:
            with self.subTest(scenario=scenario):
                session = self.start(workspace=True, update_scenario=scenario)
                try:
                    page.wait_rendered(session)
                    page.wait_update_status(session, status)
                    # The start-up check is over; the click makes a check of its own.
                    asked = len(wait_requested(session, "manifest", 1))
                    page.press(session, "check")
                    wait_requested(session, "manifest", asked + 1)
                    page.wait_for(session, f"the check to end in {status!r}",
                                  lambda shown: shown.by_id("check")["enabled"] and shown.text("updates") == status,
                                  STATUS_WAIT)
                    self.assertEqual(len(channel_requests(session, "manifest")), asked + 1)
                    self.assert_requests(session, installers)
                    self.assert_still_running_without_update(session)
                finally:
                    # One desktop at a time, not all of them until the test ends.
                    session.close()


class UpdateInstall(UpdateCase):
    """"Quit Morvane" ends the program, with or without an update held; "Restart to update" that
    cannot install keeps the update held."""

    def test_with_no_update_quitting_only_ends_the_program(self):
        session = self.start(workspace=True, update_scenario="none")
        settings = x11.find_window(session)
        page.wait_rendered(session)
        shown = page.wait_update_status(session, UP_TO_DATE)
        self.assertFalse(install_shown(shown))
        page.press_from_keyboard(session, settings, "quit")
        page.confirm(session, settings)
        self.assertEqual(session.wait_exited(), 0, session.log_tail())
        self.assertIsNone(session.installer_arguments())
        session.close()
        self.assertEqual(channel_requests(session, "installer"), [])

    def test_an_update_that_cannot_be_installed_stays_held_and_quitting_still_quits(self):
        # "newer": a package, which a program run from a build folder does not install over
        # itself; "windows-installer": a file Linux cannot start at all.
        for scenario in ("newer", "windows-installer"):
            with self.subTest(scenario=scenario):
                self.cannot_install(scenario)

    def cannot_install(self, scenario: str) -> None:
        session = self.start(workspace=True, update_scenario=scenario)
        settings = x11.find_window(session)
        page.wait_rendered(session)
        page.press(session, "check")
        page.wait_for(session, "the verified update and Restart to update",
                      lambda shown: shown.text("updates") == VERIFIED and install_shown(shown), STATUS_WAIT)
        # Each try fails the same way, and the second tries the same held bytes.
        for attempt in (1, 2):
            with self.subTest(attempt=attempt):
                page.press_from_keyboard(session, settings, "install")
                page.confirm(session, settings)
                page.wait_for(session, "the page's generic error", lambda shown: shown.text("error") == page.GENERIC_ERROR)
                # The program still answers: the next refresh clears the error and shows the
                # update still held, its status unchanged.
                page.wait_for(session, "a refresh to clear the error",
                              lambda shown: shown.text("error") == "" and shown.text("updates") == VERIFIED
                              and install_shown(shown), STATUS_WAIT)
                self.assertIsNone(session.installer_arguments())
                session.assert_running()
        self.assertEqual(len(channel_requests(session, "manifest")), 1, session.workspace.summary())
        self.assert_requests(session, 1)

        # Still the one instance: a launch that cannot reach the session bus, where only the
        # program's own guard can find it, hands itself over and ends.
        bus = session.env["DBUS_SESSION_BUS_ADDRESS"]
        session.env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS
        try:
            self.assertEqual(session.launch_again(), 0, session.log_tail("second-launch.log"))
        finally:
            session.env["DBUS_SESSION_BUS_ADDRESS"] = bus
        self.assertEqual(x11.settings_windows(session), [settings], "a second settings window appeared")
        session.assert_running()

        # Quitting is what the user asked for, whether or not the update can start.
        page.press_from_keyboard(session, settings, "quit")
        page.confirm(session, settings)
        self.assertEqual(session.wait_exited(), 0, session.log_tail())
        self.assertIsNone(session.installer_arguments())
        session.close()


class SlowUpdateChannel(UpdateCase):
    """An answer that stops, or crawls, fails the check at the program's 30 s bound instead of
    holding the update path for good."""

    def wait_out(self, scenario: str, slow: str, busy: str, outcome: str, installers: int) -> None:
        """Starts on `scenario`, whose `slow` request ("manifest" or "installer") is the slow one,
        and waits for the start-up check to end in `outcome`."""
        session = self.start(workspace=True, update_scenario=scenario)
        page.wait_rendered(session)
        wait_requested(session, slow, 1)
        # While the start-up check waits, a click finds it busy, and the page's refresh right
        # after shows how far it got.
        page.press(session, "check")
        page.wait_update_status(session, busy, timeout=25)
        page.wait_update_status(session, outcome, timeout=SLOW_FAILURE_WAIT)
        self.assertEqual(len(channel_requests(session, "manifest")), 1, session.workspace.summary())
        self.assert_requests(session, installers)
        self.assert_still_running_without_update(session)

    def test_an_installer_that_stops_after_its_headers_fails_the_download(self):
        self.wait_out("stall", "installer", DOWNLOADING, DOWNLOAD_FAILED, installers=1)

    def test_an_installer_past_the_size_bound_fails_the_download(self):
        session = self.start(workspace=True, update_scenario="oversized")
        page.wait_rendered(session)
        wait_requested(session, "installer", 1)
        page.wait_update_status(session, DOWNLOAD_FAILED, timeout=SLOW_FAILURE_WAIT)
        self.assertEqual(len(channel_requests(session, "manifest")), 1, session.workspace.summary())
        self.assert_requests(session, 1)
        self.assert_still_running_without_update(session)

    def test_a_manifest_that_crawls_past_the_bound_fails_the_check(self):
        # Had the program waited for the whole manifest, it would have gone on to the installer.
        self.wait_out("trickle", "manifest", CHECKING, SERVICE_UNAVAILABLE, installers=0)



class QuitDuringDownload(UpdateCase):
    """"Quit Morvane" while the installer is still arriving ends the program at once and cleanly,
    however far the transfer has got: the program stops its background work before it takes
    itself apart."""

    TRIES = 20

    def test_quitting_while_an_installer_downloads_ends_with_status_0_every_time(self):
        for attempt in range(1, self.TRIES + 1):
            with self.subTest(attempt=attempt):
                session = self.start(workspace=True, update_scenario="slow")
                try:
                    settings = x11.find_window(session)
                    page.wait_rendered(session)
                    wait_requested(session, "installer", 1)
                    page.wait_update_status(session, DOWNLOADING)
                    page.press_from_keyboard(session, settings, "quit")
                    page.confirm(session, settings)
                    self.assertEqual(session.wait_exited(), 0, session.log_tail())
                    self.assertIsNone(session.installer_arguments())
                finally:
                    session.close()


if __name__ == "__main__":
    main()
