"""Makes the pictures README.md shows, from the running program on the demo workspace.

  python3 scripts/make-screenshots.py [PROGRAM] [--out FOLDER]

PROGRAM is build/dev/morvane-desktop unless given (`bash scripts/run.sh` builds it); the pictures
go to docs/ unless --out names another folder:

  settings-light.png   the settings page, light scheme, once the start-up update check is over
  settings-dark.png    the same in the dark scheme (GTK's dark Adwaita variant)
  workspace.png        the workspace window, opened with "Open Morvane", on the demo's home page

Each runs on a virtual display and D-Bus session of its own, with the demo workspace served in a
private network namespace (tests/harness/), as the end-to-end tests run; so it needs root or
unprivileged user namespaces. Run it again whenever the settings page or the demo page changes.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPOSITORY / "tests" / "e2e"))

import harness_path  # noqa: E402,F401
import page  # noqa: E402
import screenshot  # noqa: E402
import workspace_window  # noqa: E402
from private_desktop import exit_on_signals  # noqa: E402
from private_network import unavailable_reason  # noqa: E402
from session import Session  # noqa: E402

UP_TO_DATE = "Your desktop app is up to date."
WORKSPACE_WAIT = 30.0


def settings(program: str, out: Path, scheme: str) -> Path:
    extra = screenshot.DARK_ENV if scheme == "dark" else None
    with Session(program, f"screenshots-{scheme}", extra_env=extra, workspace=True) as session:
        session.launch()
        page.wait_rendered(session)
        # The picture shows the page at rest, its start-up check answered by the demo channel.
        page.wait_update_status(session, UP_TO_DATE, timeout=60)
        return screenshot.capture_settings_window(session, out / f"settings-{scheme}.png", scheme)


def workspace(program: str, out: Path) -> Path:
    with Session(program, "screenshots-workspace", workspace=True) as session:
        session.launch()
        page.wait_rendered(session)
        workspace_window.open_from_settings(session)
        window = workspace_window.find(session, WORKSPACE_WAIT)
        session.workspace.wait_for_request("/")
        return workspace_window.capture_painted(session, window, out / "workspace.png")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default=str(REPOSITORY / "build" / "dev" / "morvane-desktop"))
    parser.add_argument("--out", type=Path, default=REPOSITORY / "docs")
    args = parser.parse_args()
    exit_on_signals()
    reason = unavailable_reason()
    if reason:
        print(f"make-screenshots: {reason}: the demo workspace cannot be served here", file=sys.stderr)
        return 1
    program = str(Path(args.program).resolve())
    out = args.out.resolve()
    for picture in (settings(program, out, "light"), settings(program, out, "dark"), workspace(program, out)):
        print(picture, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
