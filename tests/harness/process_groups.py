"""Process groups: who is in one, and stopping one with everything it started.

Every program the harness starts leads a group of its own; WebKit's web and network
processes join their parent's group, so the group is what has to go, not just the parent.
"""

from __future__ import annotations

import os
import signal
import subprocess
import time
from pathlib import Path


def stat_fields(pid: int) -> list[str] | None:
    """The fields of /proc/PID/stat after the command name, from the state on; None if gone."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # The command name may itself hold spaces and parentheses; only the last ")" ends it.
    return stat[stat.rindex(")") + 2:].split()


def is_zombie(pid: int) -> bool:
    fields = stat_fields(pid)
    return fields is None or fields[0] == "Z"


def group_members(pgid: int) -> list[int]:
    """The live (not yet ended) processes of a process group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = stat_fields(int(entry))
        if fields is not None and int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(entry))
    return members


def signal_group(pgid: int, signum: int) -> None:
    try:
        os.killpg(pgid, signum)
    except (ProcessLookupError, PermissionError):
        pass


def stop_group(process: subprocess.Popen, grace: float = 10.0) -> None:
    """Ends the group `process` leads: SIGTERM and up to `grace` seconds first, then SIGKILL.

    With no grace the group is killed outright, for programs whose own shutdown is of no
    interest. Either way it returns once no member of the group is left, or a short while
    has passed."""
    if grace > 0:
        signal_group(process.pid, signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    signal_group(process.pid, signal.SIGKILL)
    process.wait(10)
    # Helpers that were still starting may linger for a moment after their parent ended.
    for _ in range(50):
        if not group_members(process.pid):
            return
        signal_group(process.pid, signal.SIGKILL)
        time.sleep(0.05)
