"""The installed program updates itself from its channel, as a person sees it: the tree's package
at the current version is installed; the demo channel offers the same program built at the next
version (`package.build_next`, given with --next-deb); the program checks, downloads and verifies
it, and on "Restart to update" it ends, apt-get installs the new version, and the new version
starts with the arguments the old one was started with. Before that, the installed program meets
a channel that publishes only the Windows program and one whose package was altered after
signing: neither installs anything. Afterwards the package is removed and nothing of it is left.

Installing a package changes the machine, so this runs only as root with apt-get at hand, never
over an installation of the package the machine already has, and removes the package however the
test ends. Elsewhere it is skipped (exit status 77) and says why.
"""

from __future__ import annotations

import argparse
import os
import signal
import subprocess
import sys
from pathlib import Path

import harness_path  # noqa: F401  (puts the harness on sys.path)
import page
import test_package as package
import x11
from demo_workspace import UPDATE_CHANNEL
from e2e_case import E2ETestCase
from session import Session, poll

CURRENT = UPDATE_CHANNEL.project_version()
NEWER = UPDATE_CHANNEL.newer_version()
VERIFIED = f"Version {NEWER} downloaded and verified. Save your work, then restart to update."
UP_TO_DATE = "Your desktop app is up to date."
DOWNLOAD_FAILED = "Update download or signature verification failed. Your installed app is unchanged."
ARGS = ("--startup", "notes for today")
# apt-get may wait for dpkg's lock and resolves nothing new, but a loaded machine is slow.
INSTALL_WAIT = 600

NEXT_DEB = Path()


def programs_running(args: tuple[str, ...]) -> list[int]:
    """Processes running the installed program (its current file, not one replaced since) with
    exactly `args`."""
    found = []
    for entry in Path("/proc").glob("[0-9]*"):
        try:
            if os.readlink(entry / "exe") != package.INSTALLED_PROGRAM:
                continue
            argv = (entry / "cmdline").read_bytes().split(b"\0")[:-1]
            state = (entry / "stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and [a.decode() for a in argv[1:]] == list(args):
            found.append(int(entry.name))
    return found


def version_shown(shown: page.Page) -> str | None:
    """The version the page's "Updates" heading names ("Updates v1.2.3"); its text is the
    heading's own, the version's element has no node of its own."""
    headings = [node["text"] or "" for node in shown.nodes if node["role"] == "heading"]
    found = [text.split(" ", 1)[1] for text in headings if text.startswith("Updates ")]
    return found[0] if len(found) == 1 else None


def install_shown(shown: page.Page) -> bool:
    return any(node["id"] == "install" and node["showing"] for node in shown.nodes)


class PackageUpdate(E2ETestCase):
    def test_the_installed_program_installs_the_next_version_and_starts_again(self):
        self.addCleanup(package.remove_if_installed)
        self.assertEqual(UPDATE_CHANNEL.package_version(NEXT_DEB), NEWER, NEXT_DEB)
        deb = package.DEB
        result = subprocess.run(["apt-get", *package.APT_OPTIONS, "install", f"./{deb.name}"], cwd=deb.parent,
                                env=package.APT_ENV, capture_output=True, text=True, timeout=900)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        self.assertEqual(package.installed_version(), CURRENT)
        files = subprocess.run(["dpkg", "-L", package.PACKAGE], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        self.program = package.INSTALLED_PROGRAM
        channel = {UPDATE_CHANNEL.PACKAGE_VARIABLE: str(NEXT_DEB)}

        # A channel with nothing for Linux asks for no download; a package altered after signing is
        # downloaded and refused. Neither is held or installed.
        for scenario, status, installers in (("windows-only", UP_TO_DATE, 0), ("tampered", DOWNLOAD_FAILED, 1)):
            with self.subTest(scenario=scenario):
                session = self.start(workspace=True, update_scenario=scenario, args=ARGS, extra_env=channel)
                try:
                    page.wait_rendered(session)
                    shown = page.wait_update_status(session, status)
                    self.assertFalse(install_shown(shown), "Restart to update is offered")
                    requests = session.workspace.update_requests()
                    self.assertEqual(len(requests["manifest"]), 1, session.workspace.summary())
                    self.assertEqual(len(requests["installer"]), installers, session.workspace.summary())
                    session.assert_running()
                finally:
                    session.close()
                self.assertEqual(package.installed_version(), CURRENT)

        session = self.start(workspace=True, update_scenario="newer", args=ARGS, extra_env=channel)
        settings = x11.find_window(session)
        self.assertEqual(version_shown(page.wait_rendered(session)), f"v{CURRENT}")
        page.press(session, "check")
        page.wait_for(session, "the verified update and Restart to update",
                      lambda shown: shown.text("updates") == VERIFIED and install_shown(shown), 120)
        old = session.app.pid
        page.press_from_keyboard(session, settings, "install")
        page.confirm(session, settings)
        self.assertEqual(session.wait_exited(), 0, session.log_tail())

        poll(f"{package.PACKAGE} {NEWER} to be installed",
             lambda: package.installed_version() == NEWER or None, INSTALL_WAIT,
             describe=lambda: f"installed: {package.installed_version()}; {session.log_tail()}")
        restarted = poll("the installed program started again with its arguments",
                         lambda: [pid for pid in programs_running(ARGS) if pid != old] or None, 120,
                         describe=session.log_tail)
        self.assertEqual(len(restarted), 1, restarted)
        self.addCleanup(end, restarted[0])
        # The program running now is the new version: its page says so, and so does the file.
        self.assert_page_version(session, restarted[0], f"v{NEWER}")
        version = subprocess.run([package.INSTALLED_PROGRAM, "--version"], capture_output=True, text=True,
                                 timeout=60)
        self.assertEqual((version.returncode, version.stdout), (0, f"Morvane Desktop {NEWER}\n"))
        shown = subprocess.run(["dpkg-query", "-W", package.PACKAGE], capture_output=True, text=True, timeout=60)
        self.assertEqual(shown.stdout, f"{package.PACKAGE}\t{NEWER}\n")
        # Nothing of the installation is left in the private temporary folders.
        runtime = Path(session.env.get("XDG_RUNTIME_DIR", "/nonexistent"))
        self.assertEqual(sorted(runtime.glob("**/morvane-update*.deb")), [])
        end(restarted[0])
        session.close()

        package.apt_get("remove", package.PACKAGE)
        self.assertIsNone(package.installed_version(), f"{package.PACKAGE} is still installed")
        left = [f for f in files if f.startswith("/") and f != "/." and os.path.lexists(f)
                and not os.path.isdir(f)]
        self.assertEqual(left, [], "files of the package outlived its removal")

    def assert_page_version(self, session: Session, pid: int, version: str) -> None:
        def shown():
            snapshot = session.probe_page("snapshot", str(pid))
            return snapshot["found"] and version_shown(page.Page(snapshot)) == version or None
        poll(f"the restarted program's page to show {version}", shown, 120, describe=session.log_tail)


def end(pid: int) -> None:
    """Ends the restarted program, which runs in a session of its own outside the test's."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    poll("the restarted program to end", lambda: pid not in programs_running(ARGS) or None, 30)


def main() -> None:
    global NEXT_DEB
    parser = argparse.ArgumentParser()
    parser.add_argument("--next-deb", required=True, type=Path, help="the package at the next version")
    args, rest = parser.parse_known_args()
    NEXT_DEB = args.next_deb.resolve()
    sys.argv = [sys.argv[0], *rest]
    package.main()


if __name__ == "__main__":
    main()
