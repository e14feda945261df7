"""The demo workspace's answers that are not files (loaded by site_server.py --routes).

Later additions (an update channel that is generated rather than copied, a reminder feed) add
their paths here.
"""

from pathlib import Path

# Another origin: the desktop program must not follow a workspace page there.
AWAY_TARGET = "https://partner.morvane.test/carriers?via=away"


def redirect(location: str):
    return lambda _request: (302, {"Location": location, "Content-Type": "text/plain; charset=utf-8"},
                             f"Moved to {location}\n".encode())


def routes(_site: Path) -> dict:
    return {"/away": redirect(AWAY_TARGET)}
