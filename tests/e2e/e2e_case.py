"""Shared test-case plumbing: which program to drive, sessions, clean exits."""

from __future__ import annotations

import argparse
import os
import sys
import unittest

import harness_path  # noqa: F401
import page
import x11
from private_desktop import exit_on_signals
from session import Session

PROGRAM_VARIABLE = "MORVANE_E2E_PROGRAM"


class E2ETestCase(unittest.TestCase):
    program = os.environ.get(PROGRAM_VARIABLE, "")

    def start(self, launch: bool = True, tray_host: bool = True, extra_env: dict | None = None,
              before_launch=None, args: tuple = (), window_manager: bool = False,
              workspace: bool = False, notifications: bool = False,
              reminder_delay: int | None = None, update_scenario: str | None = None,
              workspace_routes: tuple = (), screen: str | None = None) -> Session:
        """A fresh session for this test, torn down however the test ends.

        `workspace` puts it in a private network with the demo workspace as the workspace origin,
        whose demo callback falls due `reminder_delay` seconds after its page loads and whose update
        channel answers as `update_scenario` says (demo/update_channel.py), with the routes files
        `workspace_routes` added to its server; `notifications` puts a
        recording notification service on its bus from the start; `screen` ("WIDTHxHEIGHTxDEPTH")
        sizes its display."""
        if not self.program:
            self.fail(f"no program given: pass --program or set {PROGRAM_VARIABLE}")
        session = Session(self.program, self.id().rsplit(".", 1)[-1], tray_host=tray_host, extra_env=extra_env,
                          window_manager=window_manager, workspace=workspace, notifications=notifications,
                          reminder_delay=reminder_delay, update_scenario=update_scenario,
                          workspace_routes=workspace_routes, screen=screen)
        self.addCleanup(session.close)
        if before_launch is not None:
            before_launch(session)
        if launch:
            session.launch(*args)
        return session

    def start_rendered(self, **kwargs):
        """A session whose settings window is on screen with its first status applied."""
        session = self.start(**kwargs)
        window = x11.find_window(session)
        first_page = page.wait_rendered(session)
        return session, window, first_page


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.environ.get(PROGRAM_VARIABLE, ""),
                        help="the morvane-desktop executable to test")
    args, rest = parser.parse_known_args()
    E2ETestCase.program = args.program
    exit_on_signals()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
