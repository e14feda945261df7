"""Waiting for a condition, and the error every harness failure is reported with."""

from __future__ import annotations

import time


class SessionError(AssertionError):
    """A failure of the program or of its private desktop, with the context to debug it.

    An AssertionError, so that unittest reports it as a test failure rather than an error
    of the test itself."""


def poll(what: str, probe, timeout: float = 30.0, interval: float = 0.25, describe=None):
    """Calls `probe` until it returns something truthy; fails with `what` otherwise."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            detail = describe() if describe else f"last value: {last!r}"
            raise SessionError(f"timed out after {timeout:.0f} s waiting for {what}; {detail}")
        time.sleep(interval)
