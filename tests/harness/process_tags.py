"""Finding a desktop's processes by a variable in their environment, and reaping them.

A process keeps its environment when it leaves its process group or is reparented, so a
tag there still finds helpers that a group kill missed (bus-activated services, daemons
that detached themselves).
"""

from __future__ import annotations

import ctypes
import os
import signal
import time

from process_groups import is_zombie

TAG_VARIABLE = "MORVANE_HARNESS_SESSION"
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_LIBC = ctypes.CDLL(None, use_errno=True)


def tagged_pids(tag: str) -> list[int]:
    """Live processes, other than this one, whose environment carries the tag."""
    needle = f"{TAG_VARIABLE}={tag}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if needle in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return [pid for pid in found if not is_zombie(pid)]


def sweep_tagged(tag: str, seconds: float = 15.0) -> list[int]:
    """Kills tagged processes until none is left or `seconds` have passed; returns the survivors."""
    deadline = time.monotonic() + seconds
    while True:
        alive = tagged_pids(tag)
        if not alive or time.monotonic() > deadline:
            break
        for pid in alive:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        reap_children()
        time.sleep(0.1)
    reap_children()
    return tagged_pids(tag)


def become_subreaper() -> None:
    # Bus-activated services are orphaned when their bus dies; as subreaper
    # this process inherits and can reap them instead of leaving zombies.
    _LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def die_with_parent() -> None:
    # Runs in the child between fork and exec: if the harness is killed
    # outright (a CTest timeout), its direct children go with it.
    _LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def reap_children() -> None:
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return
