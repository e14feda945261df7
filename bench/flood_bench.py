#!/usr/bin/python3
"""How long Morvane Desktop takes to serve input and a second launch while a page floods it.

    bench/flood_bench.py BUILD_DIR [BUILD_DIR...]

Each build's `morvane-desktop` runs on a private desktop of the end-to-end tests (tests/e2e's
Session: Xvfb, a D-Bus session, the demo workspace's private network) whose workspace root is the
flood page of tests/harness/flood_routes.py. The settings page's "Open Morvane" opens it; then,
first with the page quiet and then while it keeps FLOOD_IN_FLIGHT (2000) `sync_reminders` calls of
60 KiB unanswered at once (each answer makes it send another), ROUNDS (5) times:

- close: a WM_DELETE_WINDOW client message to the workspace window, timed until the window is
  unmapped (the program hides it on the event loop);
- hand-over: a second `morvane-desktop` is started; timed from its start until the workspace
  window is shown again (the running instance's loop shows it when it takes the launch), and,
  as "loop part", from the second process's exit (the running instance has the launch) until
  then.

Once the flood is over and every call has been answered, the CPU time the program's
event-loop thread spent from the flood's start is divided by the calls made, which depends far
less on the machine's load than the waits do.

The flood lasts FLOOD_SECONDS (90) at most; FLOOD_PAD=numbers pads each call with an array of
zeros instead of text. A wait longer than PATIENCE (60) seconds is reported as such and ends the flood part. The figures
are medians and the slowest; the goal is at most 100 ms for the close and the loop part while the
page floods.
"""

from __future__ import annotations

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import parse_qs

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
import harness_path  # noqa: E402,F401
import page  # noqa: E402
import workspace_window  # noqa: E402
from private_desktop import exit_on_signals  # noqa: E402
from session import Session  # noqa: E402
from x_windows import XConnection  # noqa: E402
from xlib_calls import MAP_STATES  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "5"))
PATIENCE = float(os.environ.get("PATIENCE", "60"))
IN_FLIGHT = os.environ.get("FLOOD_IN_FLIGHT", "2000")
SHAPE = os.environ.get("FLOOD_PAD", "text")
FLOOD_SECONDS = int(os.environ.get("FLOOD_SECONDS", "90"))
FLOOD_ROUTES = HERE.parent / "tests" / "harness" / "flood_routes.py"
GOAL_MS = 100.0


class TooSlow(Exception):
    pass


def viewable(x: XConnection, window: int) -> bool:
    attributes = x.attributes(window)
    return attributes is not None and MAP_STATES.get(attributes.map_state) == "IsViewable"


def wait_map(x: XConnection, window: int, shown: bool, started: float) -> float:
    """Milliseconds from `started` until the window's map state is `shown`."""
    while viewable(x, window) != shown:
        if time.monotonic() - started > PATIENCE:
            raise TooSlow
        time.sleep(0.001)
    return (time.monotonic() - started) * 1000


def one_round(session: Session, x: XConnection, window: int) -> tuple[float, float, float]:
    started = time.monotonic()
    x.request_close(window)
    close_ms = wait_map(x, window, False, started)
    started = time.monotonic()
    second = session.spawn([session.program], "second-launch.log")
    try:
        second.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        raise TooSlow from None
    handed = time.monotonic()
    shown_ms = wait_map(x, window, True, started)
    return close_ms, shown_ms, shown_ms - (handed - started) * 1000


def loop_cpu_seconds(pid: int) -> float:
    """CPU time the program's main thread (the event loop) has used so far."""
    fields = Path(f"/proc/{pid}/task/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def flood_finished(session: Session) -> list[dict]:
    return [r for r in session.workspace.requests() if r["path"].startswith("/flood/finished?")]


def measure(session: Session, x: XConnection, window: int, flooding: bool) -> tuple[list, str]:
    rounds = []
    note = ""
    for _ in range(ROUNDS):
        try:
            rounds.append(one_round(session, x, window))
            print(f"    {'flooding' if flooding else 'quiet'}: close {rounds[-1][0]:.1f} ms, shown {rounds[-1][1]:.1f} ms, "
                  f"loop {rounds[-1][2]:.1f} ms", flush=True)
        except TooSlow:
            note = f"a wait passed {PATIENCE:.0f} s; the part ended there"
            break
        if flooding and flood_finished(session):
            note = "the flood ended during the part"
            break
    return rounds, note


def summary(name: str, rounds: list, note: str) -> str:
    lines = [f"  {name}: {len(rounds)} rounds" + (f" ({note})" if note else "")]
    for index, label in enumerate(("close request", "second launch shown", "  of which the loop")):
        values = [r[index] for r in rounds]
        if values:
            lines.append(f"    {label:22} median {statistics.median(values):8.1f} ms, slowest {max(values):8.1f} ms")
    return "\n".join(lines)


def run(build: Path) -> bool:
    program = build / "morvane-desktop"
    flags = Path(tempfile.mkdtemp(prefix="morvane-flood-"))
    go = flags / "go"
    env = {"MORVANE_FLOOD_GO_FILE": str(go),
           "MORVANE_FLOOD_IN_FLIGHT": IN_FLIGHT, "MORVANE_FLOOD_PAD_SHAPE": SHAPE,
           "MORVANE_FLOOD_SECONDS": str(FLOOD_SECONDS)}
    print(f"{program}: starting", flush=True)
    session = Session(str(program), "flood-bench", workspace=True, workspace_routes=(FLOOD_ROUTES,), extra_env=env)
    try:
        session.launch()
        page.wait_rendered(session)
        workspace_window.open_from_settings(session)
        window = workspace_window.find(session)
        with XConnection(session.display) as x:
            wait_map(x, window, True, time.monotonic())
            quiet = measure(session, x, window, False)
            loop_before = loop_cpu_seconds(session.app.pid)
            go.touch()
            session.workspace.wait_for_request("/flood/started", timeout=60)
            time.sleep(3)  # the flood in full swing
            flood = measure(session, x, window, True)
        answered = "the page's calls were still unanswered after 600 s"
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline:
            if report := flood_finished(session):
                counts = {k: int(v[0]) for k, v in parse_qs(report[0]["path"].partition("?")[2]).items()}
                loop_ms = (loop_cpu_seconds(session.app.pid) - loop_before) * 1000
                answered = (f"page's calls: {counts}; event-loop thread CPU from the flood's start to its last answer "
                            f"{loop_ms:.0f} ms, {loop_ms * 1000 / max(counts['sent'], 1):.1f} us per call")
                break
            time.sleep(0.5)
        running = session.app.poll() is None
    finally:
        session.close()
        shutil.rmtree(flags, ignore_errors=True)
    print(f"{program} (load {os.getloadavg()[0]:.1f} at the end)")
    print(summary("quiet page", *quiet))
    print(summary(f"page flooding ({IN_FLIGHT} calls of 60 KiB ({SHAPE}) in flight)", *flood))
    print(f"  {answered}; program {'still running' if running else 'ENDED'}")
    rounds = flood[0]
    met = bool(rounds) and len(rounds) == ROUNDS and all(r[0] <= GOAL_MS and r[2] <= GOAL_MS for r in rounds)
    print(f"  goal (close and loop part <= {GOAL_MS:.0f} ms in every flooded round): {'met' if met else 'MISSED'}")
    return met


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    exit_on_signals()
    results = [run(Path(build).resolve()) for build in sys.argv[1:]]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
