"""The demo workspace's desktop update channel, made when the server starts.

Morvane Desktop asks `https://<workspace host>/desktop-updates/pilot.json` for an update at start-up,
every six hours and on "Check for updates". What the channel answers is the server's setting
MORVANE_DEMO_UPDATE_SCENARIO:

  none           204: no update (the default, so the demo says "Your desktop app is up to date.")
  same-version   a manifest offering the program's own version (CMakeLists.txt), signed installer
  newer          the next minor version, with a signed stand-in installer
  tampered       as newer, but one byte of the installer is changed after signing
  untrusted-url  as newer, but the installer is named on another host (partner.morvane.test)
  redirect       the manifest answers 302 to a good manifest of the newer version
  stall          as newer, but the installer's answer sends its headers and then nothing
  trickle        the newer manifest, sent one byte a second, so it takes minutes to arrive
  replayed       the newer version offered, but with the installer of the program's own version,
                 signed under its own name, at its own location: an old installer played back
  oversized      as newer, but the installer's answer goes on past 512 MiB (zeros)
  error          500
  windows-installer
                 as newer, but the installer begins as a Windows program does ("MZ"): the Linux
                 build downloads and verifies it, and then cannot start it

Every installer offered is the stand-in `installer_script()`: a shell script that installs nothing.
It appends the arguments it was started with to the file named by MORVANE_TEST_INSTALLER_RECORD,
which it inherits from the program, when that is set, and otherwise does nothing at all: a person
who tries "Restart to update" in the demo sees the program end, and nothing installed or started.

Installers are signed with the demo channel's key (tests/fixtures/update-channel/) by Debian's
`minisign`, in a temporary folder that is removed again at once: nothing generated is written
beside the demo. The `none` and `error` scenarios sign nothing and need no `minisign`.
"""

from __future__ import annotations

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

SCENARIO_VARIABLE = "MORVANE_DEMO_UPDATE_SCENARIO"
RECORD_VARIABLE = "MORVANE_TEST_INSTALLER_RECORD"
DEFAULT_SCENARIO = "none"
SCENARIOS = ("none", "same-version", "newer", "tampered", "untrusted-url", "redirect", "stall", "trickle",
             "replayed", "oversized", "error", "windows-installer")

MANIFEST_PATH = "/desktop-updates/pilot.json"
# Where the redirect scenario sends the program; it must never ask for it.
MOVED_MANIFEST_PATH = "/desktop-updates/pilot-moved.json"
INSTALLER_FOLDER = "/desktop-updates/pilot/"
DEFAULT_HOST = "workspace.morvane.test"
# The other host the demo serves (tests/harness/demo_workspace.py), where the untrusted scenario
# puts its installer: a program that fetched it anyway would leave a request in the log.
OTHER_HOST = "partner.morvane.test"

REPOSITORY = Path(__file__).resolve().parent.parent
PROJECT_FILE = REPOSITORY / "CMakeLists.txt"
SIGNING_KEY = REPOSITORY / "tests" / "fixtures" / "update-channel" / "demo-channel.key"
PUBLISHED = "2026-12-20T09:00:00Z"
NOTES = "Demo update. Its installer installs nothing; it only records how it was started."
# How long a stalled answer keeps its client waiting at most; the program gives up long before.
STALL_SECONDS = 300
# What the oversized scenario sends: a mebibyte past the program's bound, a mebibyte at a time.
OVERSIZED_BYTES = 513 * 1024 * 1024
OVERSIZED_PIECE = 1024 * 1024

JSON_TYPE = {"Content-Type": "application/json; charset=utf-8"}
TEXT_TYPE = {"Content-Type": "text/plain; charset=utf-8"}
INSTALLER_TYPE = {"Content-Type": "application/octet-stream"}
_HOST = re.compile(r"[A-Za-z0-9.-]+(:[0-9]{1,5})?")


def project_version() -> str:
    """The program's version, as CMakeLists.txt gives it to the build."""
    found = re.search(r"project\(\s*morvane_desktop\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\b",
                      PROJECT_FILE.read_text())
    if found is None:
        raise ValueError(f"no project version in {PROJECT_FILE}")
    return found.group(1)


def newer_version() -> str:
    """The next minor version after the program's: what the channel offers as an update."""
    major, minor, _patch = (int(part) for part in project_version().split("."))
    return f"{major}.{minor + 1}.0"


def installer_path(version: str) -> str:
    return f"{INSTALLER_FOLDER}Morvane_{version}_x64-setup.exe"


def scenario() -> str:
    chosen = os.environ.get(SCENARIO_VARIABLE, "") or DEFAULT_SCENARIO
    if chosen not in SCENARIOS:
        raise ValueError(f"{SCENARIO_VARIABLE}={chosen}: not one of {', '.join(SCENARIOS)}")
    return chosen


def installer_script(version: str) -> bytes:
    """The stand-in installer: records its arguments, one per line, and does nothing else."""
    return f"""#!/bin/sh
# Morvane Desktop {version} from the demo update channel: a stand-in that installs nothing.
# With {RECORD_VARIABLE} set, it appends its arguments there, one per line, in one write.
[ -n "${{{RECORD_VARIABLE}:-}}" ] || exit 0
printf '%s\\n' "$@" >> "${RECORD_VARIABLE}"
""".encode()


def windows_stub(version: str) -> bytes:
    """An installer that starts with a Windows program's mark and is nothing more: a system that
    runs only its own programs and scripts must refuse to start it."""
    return b"MZ" + f"\nMorvane Desktop {version}: not a program; a Linux desktop cannot start it.\n".encode()


def tampered(installer: bytes) -> bytes:
    """The installer with one byte changed: the "M" that begins its first comment."""
    at = installer.index(b"# Morvane") + 2
    return installer[:at] + b"m" + installer[at + 1:]


def sign(data: bytes, name: str) -> str:
    """The base64 text of a minisign signature file of `data`, made with the demo channel's key."""
    if shutil.which("minisign") is None:
        raise RuntimeError("the update scenario needs Debian's minisign to sign its installer")
    folder = Path(tempfile.mkdtemp(prefix="morvane-demo-channel-"))
    try:
        installer = folder / name
        installer.write_bytes(data)
        signature = folder / f"{name}.minisig"
        subprocess.run(["minisign", "-S", "-s", str(SIGNING_KEY), "-m", str(installer), "-x", str(signature),
                        "-t", f"file:{name}"], stdin=subprocess.DEVNULL, capture_output=True, check=True,
                       timeout=60)
        return base64.b64encode(signature.read_bytes()).decode("ascii")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def request_host(request) -> str:
    """The host the client asked for, so that installers are named on the origin it uses."""
    given = next((value for key, value in request.headers if key.lower() == "host"), "")
    return given if _HOST.fullmatch(given) else DEFAULT_HOST


def manifest(version: str, url: str, signature: str, per_platform: bool) -> bytes:
    """A channel manifest, in its per-platform form or its single-installer form."""
    entry = {"url": url, "signature": signature}
    body = {"version": version, "notes": NOTES, "pub_date": PUBLISHED}
    if per_platform:
        body["platforms"] = {"windows-x86_64-nsis": entry}
    else:
        body.update(entry)
    return json.dumps(body, indent=2).encode()


class SlowBody:
    """A body the server sends piece by piece (see site_server.py): bytes, or None for a silent second."""

    def __init__(self, length: int, pieces):
        self.length = length
        self._pieces = pieces

    def pieces(self):
        return self._pieces()


def trickled(data: bytes) -> SlowBody:
    def pieces():
        for byte in data:
            yield bytes([byte])
            yield None
    return SlowBody(len(data), pieces)


def stalled(length: int) -> SlowBody:
    return SlowBody(length, lambda: (None for _ in range(STALL_SECONDS)))


def oversized() -> SlowBody:
    piece = bytes(OVERSIZED_PIECE)
    return SlowBody(OVERSIZED_BYTES, lambda: (piece for _ in range(OVERSIZED_BYTES // OVERSIZED_PIECE)))


def no_update(_request):
    return 204, {}, b""


def server_error(_request):
    return 500, TEXT_TYPE, b"The update service failed.\n"


def routes(_site: Path) -> dict:
    chosen = scenario()
    if chosen == "none":
        return {MANIFEST_PATH: no_update}
    if chosen == "error":
        return {MANIFEST_PATH: server_error}

    version = project_version() if chosen == "same-version" else newer_version()
    # A replayed installer is one the channel really signed, for the version already installed.
    built = project_version() if chosen == "replayed" else version
    path = installer_path(built)
    installer = windows_stub(built) if chosen == "windows-installer" else installer_script(built)
    signature = sign(installer, path.rsplit("/", 1)[-1])
    served = tampered(installer) if chosen == "tampered" else installer
    # Both manifest forms are in use: the per-platform one for the scenarios built on "newer".
    per_platform = chosen not in ("same-version", "tampered", "untrusted-url")

    def manifest_for(request) -> bytes:
        host = OTHER_HOST if chosen == "untrusted-url" else request_host(request)
        return manifest(version, f"https://{host}{path}", signature, per_platform)

    def good_manifest(request):
        return 200, JSON_TYPE, manifest_for(request)

    def installer_answer(_request):
        if chosen == "oversized":
            return 200, INSTALLER_TYPE, oversized()
        return 200, INSTALLER_TYPE, stalled(len(served)) if chosen == "stall" else served

    table = {path: installer_answer, MANIFEST_PATH: good_manifest}
    if chosen == "redirect":
        table[MOVED_MANIFEST_PATH] = good_manifest
        table[MANIFEST_PATH] = lambda request: (
            302, {**TEXT_TYPE, "Location": f"https://{request_host(request)}{MOVED_MANIFEST_PATH}"},
            b"Moved\n")
    elif chosen == "trickle":
        table[MANIFEST_PATH] = lambda request: (200, JSON_TYPE, trickled(manifest_for(request)))
    return table
