"""Starts Morvane Desktop against the local demo workspace (demo/), for scripts/run.sh.

  demo_desktop.py show PROGRAM          on the desktop this runs on; returns when the program ends
  demo_desktop.py screenshots PROGRAM OUT_DIR
                                        on a virtual display of its own: saves the settings
                                        window, opens the workspace with "Open Morvane", saves
                                        that window too, prints each picture's path

The workspace host resolves only inside a private network namespace (tests/harness/
demo_workspace.py). Where the machine cannot make one, this says why and starts the program
without it, which then cannot reach the workspace.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import harness_path  # noqa: E402,F401
import page  # noqa: E402
import screenshot  # noqa: E402
import workspace_window  # noqa: E402
from demo_workspace import WORKSPACE_ORIGIN, DemoWorkspace  # noqa: E402
from polling import SessionError  # noqa: E402
from private_desktop import PrivateDesktop, exit_on_signals  # noqa: E402
from private_network import unavailable_reason  # noqa: E402
from session import Session  # noqa: E402

WORKSPACE_WAIT = 20.0


def say(text: str) -> None:
    print(f"run: {text}", file=sys.stderr, flush=True)


def show(program: str) -> int:
    reason = unavailable_reason()
    if reason:
        say(f"{reason}; starting the program without the demo workspace")
        os.execv(program, [program])
    desktop = PrivateDesktop("morvane-demo-")
    # The person's own desktop, untouched: their display, bus and folders, and no harness tag,
    # so that a browser the program starts for an outside link is not ended with the demo.
    desktop.env = dict(os.environ)
    try:
        DemoWorkspace(desktop)
        app = desktop.spawn([program], "program.log")
        say(f"{WORKSPACE_ORIGIN} is served locally; the program's output goes to {desktop.logs}/program.log")
        status = app.wait()
        say(f"the program ended with status {status}")
        return status
    finally:
        desktop.close()


def screenshots(program: str, out_dir: Path) -> int:
    reason = unavailable_reason()
    if reason:
        say(f"{reason}; starting the program without the demo workspace, so only the settings window is saved")
    stamp = time.strftime("%Y%m%d-%H%M%S")
    with Session(program, "run", workspace=reason is None) as session:
        session.launch()
        print(screenshot.capture_settings_window(session, out_dir / f"settings-{stamp}.png", "light"), flush=True)
        if reason:
            return 0
        workspace_window.open_from_settings(session)
        try:
            window = workspace_window.find(session, WORKSPACE_WAIT)
        except SessionError:
            say(f"no workspace window {WORKSPACE_WAIT:.0f} s after \"Open Morvane\" (page says "
                f"{page.read(session).text('error')!r}); this build cannot open it yet, so no workspace picture")
            return 0
        session.workspace.wait_for_request("/")
        print(workspace_window.capture_painted(session, window, out_dir / f"workspace-{stamp}.png"), flush=True)
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=("show", "screenshots"))
    parser.add_argument("program")
    parser.add_argument("out_dir", nargs="?", type=Path)
    args = parser.parse_args()
    exit_on_signals()
    if args.mode == "show":
        return show(args.program)
    if args.out_dir is None:
        parser.error("screenshots needs OUT_DIR")
    return screenshots(str(Path(args.program).resolve()), args.out_dir.resolve())


if __name__ == "__main__":
    sys.exit(main())
