"""The Debian package installed as a person installs it: apt-get brings its dependencies, the
program runs from PATH and finds its installed extension, its windows carry the class the desktop
entry names, the sign-in entry it writes names the installed program, and apt-get remove takes
every file away again.

Installing a package changes the machine, so this runs only as root with apt-get at hand, never
over an installation of the package the machine already has, and removes the package however the
test ends. Elsewhere it is skipped (exit status 77) and says why.
"""

from __future__ import annotations

import argparse
import configparser
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

import page
import x11
from e2e_case import E2ETestCase
from private_desktop import exit_on_signals

PACKAGE = "morvane-desktop"
APP_ID = "app.morvane.desktop"
INSTALLED_PROGRAM = "/usr/bin/morvane-desktop"
SKIP_STATUS = 77
APT_ENV = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
# Another dpkg run (an unattended upgrade, a second build tree's test) may hold the lock a while.
APT_OPTIONS = ["-o", "DPkg::Lock::Timeout=300", "-y", "-q"]

DEB = Path()


def installed_version() -> str | None:
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE], capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.startswith("install ok installed"):
        return None
    return result.stdout.rsplit(" ", 1)[-1]


def why_not_installable() -> str | None:
    if os.geteuid() != 0:
        return "installing a package needs root"
    for tool in ("apt-get", "dpkg", "dpkg-query"):
        if shutil.which(tool) is None:
            return f"{tool} is not available"
    if installed_version() is not None:
        return f"{PACKAGE} {installed_version()} is already installed here; the test will not replace it"
    return None


def apt_get(*args: str) -> None:
    result = subprocess.run(["apt-get", *APT_OPTIONS, *args], env=APT_ENV, capture_output=True, text=True,
                            timeout=900)
    if result.returncode != 0:
        raise AssertionError(f"apt-get {' '.join(args)} failed ({result.returncode}):\n"
                             f"{result.stdout[-3000:]}\n{result.stderr[-3000:]}")


def remove_if_installed() -> None:
    if installed_version() is not None:
        subprocess.run(["dpkg", "--purge", PACKAGE], env=APT_ENV, capture_output=True, timeout=600)


def desktop_entry(path: Path) -> dict:
    parser = configparser.RawConfigParser(interpolation=None, delimiters=("=",), comment_prefixes=("#",))
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def mapping_processes(library: str) -> list[int]:
    """Processes that have `library` mapped, as the kernel lists them."""
    found = []
    for maps in Path("/proc").glob("[0-9]*/maps"):
        try:
            if library in maps.read_text():
                found.append(int(maps.parent.name))
        except OSError:
            continue  # the process ended while the list was read
    return found


class InstalledPackage(E2ETestCase):
    def test_install_run_and_remove(self):
        self.addCleanup(self._remove_if_installed)
        self._install()
        files = self._owned_paths()
        self.assertIn(INSTALLED_PROGRAM, files)
        extension = [f for f in files if "/morvane-desktop/webext/" in f and f.endswith(".so")]
        self.assertEqual(len(extension), 1, files)

        self.program = self._program_from_path()
        version = subprocess.run([self.program, "--version"], capture_output=True, text=True, timeout=60)
        self.assertEqual((version.returncode, version.stdout), (0, f"Morvane Desktop {installed_version()}\n"))

        session = self.start()
        window = x11.find_window(session)
        # The page shows the program's status only through the bridge, whose page half is the
        # installed extension: the installed program found its folder.
        shown = page.wait_rendered(session)
        self.assertNotEqual(shown.text("updates"), page.LOADING_TEXT)
        self.assertTrue(mapping_processes(extension[0]), f"no process has {extension[0]} loaded")
        self.assertFalse(shown.by_id("startup")["checked"])

        entry = desktop_entry(Path(f"/usr/share/applications/{APP_ID}.desktop"))
        wm_class = session.run_tool(["xprop", "-id", str(window), "WM_CLASS"]).stdout.strip()
        self.assertEqual(wm_class, f'WM_CLASS(STRING) = "{entry["StartupWMClass"]}", "{entry["StartupWMClass"]}"')

        page.toggle(session, "startup")
        autostart = Path(session.env["XDG_CONFIG_HOME"]) / "autostart" / "Morvane.desktop"
        page.wait_for(session, "the startup box to be ticked and the sign-in entry written",
                      lambda p: p.by_id("startup")["checked"] and autostart.is_file())
        self.assertEqual(desktop_entry(autostart)["Exec"], f"{INSTALLED_PROGRAM} --startup")
        session.close()

        apt_get("remove", PACKAGE)
        self.assertIsNone(installed_version(), f"{PACKAGE} is still installed")
        left = [f for f in files if os.path.lexists(f) and not os.path.isdir(f)]
        self.assertEqual(left, [], "files of the package outlived its removal")
        own_folders = [f for f in files if "morvane-desktop" in f and os.path.isdir(f)]
        self.assertEqual(own_folders, [], "folders of the package outlived its removal")

    def _install(self):
        # apt-get takes a package file only by a path with a slash, and then resolves its
        # dependencies from the archive as it would for any package.
        result = subprocess.run(["apt-get", *APT_OPTIONS, "install", f"./{DEB.name}"], cwd=DEB.parent, env=APT_ENV,
                                capture_output=True, text=True, timeout=900)
        if result.returncode != 0:
            self.fail(f"apt-get install failed ({result.returncode}):\n{result.stdout[-3000:]}\n{result.stderr[-3000:]}")
        self.assertIsNotNone(installed_version(), "apt-get reported success but the package is not installed")

    def _owned_paths(self) -> list[str]:
        result = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True, check=True)
        return [line for line in result.stdout.splitlines() if line.startswith("/") and line != "/."]

    def _program_from_path(self) -> str:
        found = shutil.which("morvane-desktop", path=os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"))
        self.assertEqual(found, INSTALLED_PROGRAM, "PATH finds another morvane-desktop before the installed one")
        return found

    def _remove_if_installed(self):
        remove_if_installed()


def main() -> None:
    """Runs the tests of the script that was started (this one, or one that imports it) on the
    package given with --deb, or skips them."""
    global DEB
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True, type=Path, help="the package file to install")
    args, rest = parser.parse_known_args()
    reason = why_not_installable()
    if reason is not None:
        print(f"SKIPPED: {reason}")
        sys.exit(SKIP_STATUS)
    DEB = args.deb.resolve()
    if not DEB.is_file():
        sys.exit(f"no package at {DEB}")
    exit_on_signals()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
