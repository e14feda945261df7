"""The demo workspace's desktop update channel, made when the server starts.

Morvane Desktop asks `https://<workspace host>/desktop-updates/pilot.json` for an update at start-up,
every six hours and on "Check for updates". What the channel answers is the server's setting
MORVANE_DEMO_UPDATE_SCENARIO:

  none           204: no update (the default, so the demo says "Your desktop app is up to date.")
  same-version   a manifest offering the program's own version (CMakeLists.txt), signed installer
  newer          the next patch version, with a signed stand-in installer
  tampered       as newer, but one byte of the installer is changed after signing
  untrusted-url  as newer, but the installer is named on another host (partner.morvane.test)
  redirect       the manifest answers 302 to a good manifest of the newer version
  stall          as newer, but the installer's answer sends its headers and then nothing
  trickle        the newer manifest, sent one byte a second, so it takes minutes to arrive
  slow           as newer, but the Linux package is padded with zeros to 64 MiB, and signed so, and
                 sent in small pieces a few milliseconds apart: a download that goes on, never
                 idle, for a minute and more
  replayed       the newer version offered, but with the installer of the program's own version,
                 signed under its own name, at its own location: an old installer played back
  oversized      as newer, but the Linux package is padded with zeros past 512 MiB, and signed so
  error          500
  windows-installer
                 as newer, but both entries' files begin as a Windows program does ("MZ"): the
                 Linux build downloads and verifies it, and then cannot start it
  windows-only   as newer, but the manifest has only the Windows entry: nothing for Linux
  windows-tampered, windows-untrusted-url
                 as tampered and untrusted-url, in the per-platform form: the single-installer
                 form names the Linux package, which the Windows program never takes

Each manifest offers the Windows program and the Linux program: the per-platform form (newer and
the scenarios built on it) has both the "windows-x86_64-nsis" and the "linux-x86_64-deb" entry; the
single-installer form (same-version, tampered, untrusted-url) names the Linux package, the demo
being a Linux one.

The Windows installer is a real setup program when MORVANE_DEMO_WINDOWS_INSTALLERS names a folder
of them, named as the channel publishes them (Morvane_VERSION_x64-setup.exe): the one of the
version served (the Windows build makes them for its tests, around a stand-in program, in
build/win/tests/win32/installers/). Without it, a stand-in that begins as a Windows program does
("MZ") and is nothing more: the Linux program never takes the Windows entry.

The Linux package is the tree's own Debian package built at the version offered, when
MORVANE_DEMO_PACKAGE names it (`package.build_next` builds it, tests/package/CMakeLists.txt),
served as it is; a package at another version stops the server before it listens. Scenarios that
name an installer of another version (same-version, replayed) get the stand-in for it. Without
MORVANE_DEMO_PACKAGE, a stand-in that is no installable package: the program from a build folder
never installs a package anyway.

The channel is made by the project's channel tool, `morvane-channel make` (tools/channel/,
docs/updates.md), with the demo channel's key (tests/fixtures/update-channel/), exactly as a
workspace team makes a release's: so the demo and the tests meet the channel the tool writes,
and the tool is checked by the program itself. MORVANE_CHANNEL_TOOL names the tool (a command
line: the Windows build runs its own under Wine); scripts/run.sh and the tests set it. Scenarios
that break a rule start from the tool's channel and change what they break: a byte of the
installer, the host of its URL, the version offered; the two whose files the tool would refuse to
sign into a channel (oversized, windows-installer) have those files signed with
`morvane-channel sign`, as a channel signs, and put into the tool's channel. It all happens in a
temporary folder that is removed again at once: nothing generated is written beside the demo.
The `none` and `error` scenarios make no channel and need no tool.
"""

from __future__ import annotations

import base64
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
from pathlib import Path

SCENARIO_VARIABLE = "MORVANE_DEMO_UPDATE_SCENARIO"
RECORD_VARIABLE = "MORVANE_TEST_INSTALLER_RECORD"
PACKAGE_VARIABLE = "MORVANE_DEMO_PACKAGE"
WINDOWS_INSTALLERS_VARIABLE = "MORVANE_DEMO_WINDOWS_INSTALLERS"
CHANNEL_TOOL_VARIABLE = "MORVANE_CHANNEL_TOOL"
PACKAGE_NAME = "morvane-desktop"
WINDOWS_ENTRY = "windows-x86_64-nsis"
LINUX_ENTRY = "linux-x86_64-deb"
# The tool's option for each entry's installer.
TOOL_OPTIONS = {"windows-x86_64-nsis": "--windows", "linux-x86_64-deb": "--linux"}
DEFAULT_SCENARIO = "none"
SCENARIOS = ("none", "same-version", "newer", "tampered", "untrusted-url", "redirect", "stall", "trickle",
             "slow", "replayed", "oversized", "error", "windows-installer", "windows-only", "windows-tampered",
             "windows-untrusted-url")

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
PUBLIC_KEY = SIGNING_KEY.with_suffix(".pub")
PUBLISHED = "2026-12-20T09:00:00Z"
NOTES = "Demo update. Its installer installs nothing; it only records how it was started."
# How long a stalled answer keeps its client waiting at most; the program gives up long before.
STALL_SECONDS = 300
# The size of the oversized scenario's package: a mebibyte past the program's bound.
OVERSIZED_BYTES = 513 * 1024 * 1024
# The slow installer: 64 MiB in 4 KiB pieces 5 ms apart, about 800 KiB a second.
SLOW_BYTES = 64 * 1024 * 1024
SLOW_PIECE = 4096
SLOW_PAUSE = 0.005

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
    """The next patch version after the program's: what the channel offers as an update, and the
    version the tree's next package is built at (tests/package/CMakeLists.txt)."""
    major, minor, patch = (int(part) for part in project_version().split("."))
    return f"{major}.{minor}.{patch + 1}"


def installer_path(version: str) -> str:
    return f"{INSTALLER_FOLDER}Morvane_{version}_x64-setup.exe"


def package_path(version: str) -> str:
    return f"{INSTALLER_FOLDER}{PACKAGE_NAME}_{version}_amd64.deb"


def scenario() -> str:
    chosen = os.environ.get(SCENARIO_VARIABLE, "") or DEFAULT_SCENARIO
    if chosen not in SCENARIOS:
        raise ValueError(f"{SCENARIO_VARIABLE}={chosen}: not one of {', '.join(SCENARIOS)}")
    return chosen


def windows_installer(version: str) -> bytes:
    """The setup program of `version` from the folder MORVANE_DEMO_WINDOWS_INSTALLERS names, or the
    stand-in without one."""
    folder = os.environ.get(WINDOWS_INSTALLERS_VARIABLE, "")
    if not folder:
        return windows_stub(version)
    found = Path(folder) / installer_path(version).rsplit("/", 1)[-1]
    if not found.is_file():
        raise ValueError(f"{WINDOWS_INSTALLERS_VARIABLE}={folder}: no {found.name} there")
    return found.read_bytes()


def windows_stub(version: str) -> bytes:
    """An installer that starts with a Windows program's mark and is nothing more: a system that
    runs only its own programs and scripts must refuse to start it."""
    return b"MZ" + f"\nMorvane Desktop {version}: not a program; a Linux desktop cannot start it.\n".encode()


def tampered(installer: bytes) -> bytes:
    """The installer with one byte changed, in its middle."""
    at = len(installer) // 2
    return installer[:at] + bytes([installer[at] ^ 1]) + installer[at + 1:]


def _ar_member(name: str, data: bytes) -> bytes:
    header = f"{name:<16}{0:<12}{0:<6}{0:<6}{'100644':<8}{len(data):<10}`\n".encode()
    return header + data + (b"\n" if len(data) % 2 else b"")


def stand_in_package(version: str) -> bytes:
    """Begins as a Debian package does (an "ar" archive whose first member is "debian-binary"),
    and holds nothing else: apt-get refuses it."""
    note = f"Morvane Desktop {version}: a stand-in; no package to install.\n".encode()
    return b"!<arch>\n" + _ar_member("debian-binary", b"2.0\n") + _ar_member("note", note)


def package_version(deb: Path) -> str:
    """The version a Debian package's control file gives."""
    result = subprocess.run(["dpkg-deb", "--field", str(deb), "Version"], capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        raise ValueError(f"{PACKAGE_VARIABLE}={deb}: not a package dpkg-deb reads: {result.stderr.strip()}")
    return result.stdout.strip()


def linux_package(version: str) -> bytes:
    """The tree's package named by MORVANE_DEMO_PACKAGE, which must be the version the channel
    offers; for `version`s other than that one, and without the variable, the stand-in."""
    given = os.environ.get(PACKAGE_VARIABLE, "")
    if not given:
        return stand_in_package(version)
    deb = Path(given)
    built = package_version(deb)
    if built != newer_version():
        raise ValueError(f"{PACKAGE_VARIABLE}={deb} is version {built}; the channel offers {newer_version()}")
    return deb.read_bytes() if version == built else stand_in_package(version)


def channel_tool() -> list[str]:
    """The command line of the channel tool: MORVANE_CHANNEL_TOOL, or else the tool of the dev or
    ci build of this tree."""
    given = shlex.split(os.environ.get(CHANNEL_TOOL_VARIABLE, ""))
    if given:
        return given
    for preset in ("dev", "ci"):
        built = REPOSITORY / "build" / preset / "tools" / "channel" / "morvane-channel"
        if built.is_file():
            return [str(built)]
    raise RuntimeError(f"the update scenarios need the channel tool: build it, or set {CHANNEL_TOOL_VARIABLE} to "
                       "build/<preset>/tools/channel/morvane-channel")


def _tool(args: list[str]) -> bytes:
    result = subprocess.run([*channel_tool(), *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    if result.returncode != 0:
        raise RuntimeError(f"morvane-channel {args[0]}: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def make_channel(version: str, installed: str, installers: dict) -> tuple[dict, dict]:
    """The channel the tool makes of `installers` ({platform key: (path, bytes)}) for `version`,
    judged against the `installed` version: its manifest, and its files by their path on the
    origin."""
    folder = Path(tempfile.mkdtemp(prefix="morvane-demo-channel-"))
    try:
        args = ["make", "--origin", f"https://{DEFAULT_HOST}", "--public-key", str(PUBLIC_KEY),
                "--secret-key", str(SIGNING_KEY), "--version", version, "--installed", installed,
                "--notes", NOTES, "--date", PUBLISHED, "--demo", "--out", str(folder / "channel")]
        for key, (path, data) in installers.items():
            given = folder / path.rsplit("/", 1)[-1]
            given.write_bytes(data)
            args += [TOOL_OPTIONS[key], str(given)]
        _tool(args)
        manifest = json.loads((folder / "channel" / "pilot.json").read_text())
        files = {path: (folder / "channel" / path.removeprefix("/desktop-updates/")).read_bytes()
                 for path, _data in installers.values()}
        return manifest, files
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def sign(data: bytes, name: str) -> str:
    """The base64 text of a minisign signature file of `data` as the channel signs `name`, made by
    the channel tool with the demo channel's key, for a file the tool would not put in a channel."""
    folder = Path(tempfile.mkdtemp(prefix="morvane-demo-channel-"))
    try:
        installer = folder / name
        installer.write_bytes(data)
        signed = _tool(["sign", "--secret-key", str(SIGNING_KEY), str(installer)])
        return base64.b64encode(signed).decode("ascii")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def request_host(request) -> str:
    """The host the client asked for, so that installers are named on the origin it uses."""
    given = next((value for key, value in request.headers if key.lower() == "host"), "")
    return given if _HOST.fullmatch(given) else DEFAULT_HOST


def manifest(version: str, entries: dict, per_platform: bool) -> bytes:
    """A channel manifest: in its per-platform form, `entries` ({platform key: {"url", "signature"}})
    as they are; in its single-installer form, the Linux entry alone."""
    body = {"version": version, "notes": NOTES, "pub_date": PUBLISHED}
    if per_platform:
        body["platforms"] = entries
    else:
        body.update(entries[LINUX_ENTRY])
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


def paced(data: bytes) -> SlowBody:
    """`data` in pieces of SLOW_PIECE bytes, SLOW_PAUSE seconds apart."""
    def pieces():
        for at in range(0, len(data), SLOW_PIECE):
            yield data[at:at + SLOW_PIECE]
            yield SLOW_PAUSE
    return SlowBody(len(data), pieces)


def stalled(length: int) -> SlowBody:
    return SlowBody(length, lambda: (None for _ in range(STALL_SECONDS)))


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
    windows_path = installer_path(built)
    linux_path = package_path(built)
    signed = {WINDOWS_ENTRY: (windows_path, windows_installer(built)),
              LINUX_ENTRY: (linux_path, linux_package(built))}
    if chosen == "windows-only":
        del signed[LINUX_ENTRY]
    # The channel the tool makes for the version built; the offered and older versions' channels
    # are judged against the version before them.
    made, published = make_channel(built, "0.0.0" if built == project_version() else project_version(), signed)
    if chosen == "replayed":
        made["version"] = version
    entries = made["platforms"]
    if chosen in ("oversized", "slow"):
        # Signed as it is: only its size is unusual.
        size = OVERSIZED_BYTES if chosen == "oversized" else SLOW_BYTES
        published[linux_path] += bytes(size - len(published[linux_path]))
        entries[LINUX_ENTRY]["signature"] = sign(published[linux_path], linux_path.rsplit("/", 1)[-1])
    elif chosen == "windows-installer":
        for key, (path, _data) in signed.items():
            published[path] = windows_stub(built)
            entries[key]["signature"] = sign(published[path], path.rsplit("/", 1)[-1])
    # Both manifest forms are in use: the per-platform one for the scenarios built on "newer".
    per_platform = chosen not in ("same-version", "tampered", "untrusted-url")

    def manifest_for(request) -> bytes:
        host = OTHER_HOST if chosen in ("untrusted-url", "windows-untrusted-url") else request_host(request)
        named = {key: {**entry, "url": entry["url"].replace(f"https://{DEFAULT_HOST}/", f"https://{host}/", 1)}
                 for key, entry in entries.items()}
        return manifest(made["version"], named, per_platform)

    def good_manifest(request):
        return 200, JSON_TYPE, manifest_for(request)

    def answer_with(data: bytes):
        served = tampered(data) if chosen in ("tampered", "windows-tampered") else data

        def installer_answer(_request):
            if chosen == "stall":
                return 200, INSTALLER_TYPE, stalled(len(served))
            return 200, INSTALLER_TYPE, paced(served) if chosen == "slow" else served
        return installer_answer

    table = {path: answer_with(data) for path, data in published.items()}
    table[MANIFEST_PATH] = good_manifest
    if chosen == "redirect":
        table[MOVED_MANIFEST_PATH] = good_manifest
        table[MANIFEST_PATH] = lambda request: (
            302, {**TEXT_TYPE, "Location": f"https://{request_host(request)}{MOVED_MANIFEST_PATH}"},
            b"Moved\n")
    elif chosen == "trickle":
        table[MANIFEST_PATH] = lambda request: (200, JSON_TYPE, trickled(manifest_for(request)))
    return table
