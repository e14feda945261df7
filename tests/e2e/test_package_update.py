"""The installed program updates itself from its channel, as a person sees it: the tree's package
at the current version is installed; the demo channel offers the same package at the next version;
the program checks, downloads and verifies it, and on "Restart to update" it ends, apt-get
installs the new version, and the program starts again with the arguments it was started with.
Afterwards the package is removed and nothing of it is left.

Installing a package changes the machine, so this runs only as root with apt-get at hand, never
over an installation of the package the machine already has, and removes the package however the
test ends. Elsewhere it is skipped (exit status 77) and says why.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import harness_path  # noqa: F401  (puts the harness on sys.path)
import page
import test_package as package
import x11
from demo_workspace import UPDATE_CHANNEL
from e2e_case import E2ETestCase
from session import poll

NEWER = UPDATE_CHANNEL.newer_version()
VERIFIED = f"Version {NEWER} downloaded and verified. Save your work, then restart to update."
ARGS = ("--startup", "notes for today")
# apt-get may wait for dpkg's lock and resolves nothing new, but a loaded machine is slow.
INSTALL_WAIT = 600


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


class PackageUpdate(E2ETestCase):
    def test_the_installed_program_installs_the_next_version_and_starts_again(self):
        self.addCleanup(package.remove_if_installed)
        deb = package.DEB
        result = subprocess.run(["apt-get", *package.APT_OPTIONS, "install", f"./{deb.name}"], cwd=deb.parent,
                                env=package.APT_ENV, capture_output=True, text=True, timeout=900)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        installed = package.installed_version()
        self.assertNotEqual(installed, NEWER)
        files = subprocess.run(["dpkg", "-L", package.PACKAGE], capture_output=True, text=True,
                               check=True).stdout.splitlines()

        self.program = package.INSTALLED_PROGRAM
        session = self.start(workspace=True, update_scenario="newer", args=ARGS,
                             extra_env={UPDATE_CHANNEL.PACKAGE_VARIABLE: str(deb)})
        settings = x11.find_window(session)
        page.wait_rendered(session)
        page.press(session, "check")
        page.wait_for(session, "the verified update and Restart to update",
                      lambda shown: shown.text("updates") == VERIFIED
                      and any(n["id"] == "install" and n["showing"] for n in shown.nodes), 120)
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
        # Nothing of the installation is left in the private temporary folders.
        runtime = Path(session.env.get("XDG_RUNTIME_DIR", "/nonexistent"))
        self.assertEqual(sorted(runtime.glob("**/morvane-update*.deb")), [])
        session.close()

        package.apt_get("remove", package.PACKAGE)
        self.assertIsNone(package.installed_version(), f"{package.PACKAGE} is still installed")
        left = [f for f in files if f.startswith("/") and f != "/." and os.path.lexists(f)
                and not os.path.isdir(f)]
        self.assertEqual(left, [], "files of the package outlived its removal")


if __name__ == "__main__":
    package.main()
