"""The demo channel for the desktop benchmark's update part: no update offered.

Loaded by demo/site_server.py --routes. The program's first check at start-up then makes its one
request and ends "Your desktop app is up to date.", as on any day without a release.
"""

from pathlib import Path

MANIFEST_PATH = "/desktop-updates/pilot.json"


def routes(_site: Path) -> dict:
    return {MANIFEST_PATH: lambda _request: (204, {}, b"")}
