"""The Debian package and what it installs, checked with the distribution's own tools.

    /usr/bin/python3 tests/package/check_package.py --deb build/package/morvane-desktop_0.1.1_amd64.deb \
        --build-dir build/package

The installed desktop entry and metainfo go through desktop-file-validate and appstreamcli; the
package through lintian. The file list is checked against the icons the repository has; the
packaged program answers --version with the version the metainfo and the package carry.
"""

from __future__ import annotations

import argparse
import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
APP_ID = "app.morvane.desktop"
PACKAGE = "morvane-desktop"

# lintian warnings this package keeps, and why. Any other warning, and any error, fails the check.
ACCEPTED_LINTIAN_WARNINGS = {
    # The repository has no licence file and states no copyright holder; the copyright file says
    # so rather than invent either.
    "copyright-without-copyright-notice",
}

DEB = Path()
BUILD_DIR = Path()
SCREENSHOT_METAINFO = Path()


def run(argv, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)


def desktop_entry(path: Path) -> dict:
    parser = configparser.RawConfigParser(interpolation=None, delimiters=("=",), comment_prefixes=("#",))
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


class InstalledFiles(unittest.TestCase):
    """The package's files, unpacked as dpkg would install them."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="morvane-deb-")
        cls.root = Path(cls._tmp.name)
        unpacked = run(["dpkg-deb", "-x", str(DEB), str(cls.root)])
        if unpacked.returncode != 0:
            raise RuntimeError(f"dpkg-deb -x {DEB}: {unpacked.stderr}")
        cls.files = sorted(str(p.relative_to(cls.root)) for p in cls.root.rglob("*") if not p.is_dir())

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_every_file_has_its_place(self):
        icons = sorted(p.stem for p in (ROOT / "icons").glob("*x*.png"))
        self.assertTrue(icons, "the repository has no icons")
        expected = {
            "usr/bin/morvane-desktop",
            f"usr/share/applications/{APP_ID}.desktop",
            f"usr/share/metainfo/{APP_ID}.metainfo.xml",
            "usr/share/man/man1/morvane-desktop.1.gz",
            "usr/share/doc/morvane-desktop/README.md",
            "usr/share/doc/morvane-desktop/copyright",
            "usr/share/doc/morvane-desktop/changelog.gz",
            *(f"usr/share/icons/hicolor/{size}/apps/{APP_ID}.png" for size in icons),
        }
        extension = [f for f in self.files if re.fullmatch(r"usr/lib/(.+/)?morvane-desktop/webext/[^/]+\.so", f)]
        self.assertEqual(len(extension), 1, f"the web-process extension is not in a private library folder: {self.files}")
        self.assertEqual(sorted(set(self.files) - {extension[0]}), sorted(expected))

    def test_no_licence_file_is_invented(self):
        self.assertFalse(list(ROOT.glob("LICEN[CS]E*")) + list(ROOT.glob("COPYING*")),
                         "the repository has a licence file now: install it and name it in the metainfo")
        copyright_text = (self.root / "usr/share/doc/morvane-desktop/copyright").read_text()
        self.assertIn("no licence file", " ".join(copyright_text.split()))

    def test_desktop_entry_validates_without_a_remark(self):
        path = self.root / f"usr/share/applications/{APP_ID}.desktop"
        result = run(["desktop-file-validate", str(path)])
        print(f"desktop-file-validate: status {result.returncode}, output {result.stdout + result.stderr!r}")
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_desktop_entry_starts_the_installed_program_and_groups_its_windows(self):
        entry = desktop_entry(self.root / f"usr/share/applications/{APP_ID}.desktop")
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Morvane")
        self.assertEqual(entry["Exec"], "morvane-desktop")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["Terminal"], "false")
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertEqual(entry["X-GNOME-SingleWindow"], "true")
        self.assertIn("Telephony", entry["Categories"].split(";"))
        self.assertTrue(entry["Comment"] and "\n" not in entry["Comment"])

    def test_metainfo_validates_without_a_warning(self):
        for name, path in [("installed", self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"),
                           ("with screenshots", SCREENSHOT_METAINFO)]:
            with self.subTest(name):
                result = run(["appstreamcli", "validate", "--no-net", "--strict", "--pedantic", str(path)])
                output = result.stdout + result.stderr
                print(f"appstreamcli validate ({name}): status {result.returncode}\n{output}")
                self.assertEqual(result.returncode, 0, output)
                self.assertFalse(re.findall(r"^[EWIP]: .*$", output, re.MULTILINE), output)

    def test_metainfo_names_the_entry_and_the_packaged_version(self):
        component = ElementTree.parse(self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml").getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.find("launchable").attrib, {"type": "desktop-id"})
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        self.assertIsNone(component.find("project_license"), "a project licence is named but none exists")
        releases = [r.get("version") for r in component.iter("release")]
        version = run([str(self.root / "usr/bin/morvane-desktop"), "--version"], env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertEqual(version.stdout, f"Morvane Desktop {releases[0]}\n")
        control = run(["dpkg-deb", "--field", str(DEB), "Version"]).stdout.strip()
        self.assertEqual(control, releases[0])

    def test_screenshots_have_captions_when_given(self):
        component = ElementTree.parse(SCREENSHOT_METAINFO).getroot()
        shots = component.findall("screenshots/screenshot")
        self.assertEqual([s.findtext("image").rsplit("/", 1)[-1] for s in shots],
                         ["settings-light.png", "settings-dark.png"])
        self.assertTrue(all(s.findtext("caption") for s in shots))
        for shot in shots:
            self.assertTrue((ROOT / "docs" / shot.findtext("image").rsplit("/", 1)[-1]).is_file())


class Package(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_unexplained_warning(self):
        result = run(["lintian", "--display-info", str(DEB)])
        print(f"lintian: status {result.returncode}\n{result.stdout}")
        findings = re.findall(r"^([EW]): \S+: (\S+)", result.stdout, re.MULTILINE)
        errors = [tag for severity, tag in findings if severity == "E"]
        warnings = {tag for severity, tag in findings if severity == "W"}
        self.assertEqual(errors, [], result.stdout)
        self.assertEqual(warnings - ACCEPTED_LINTIAN_WARNINGS, set(), result.stdout)

    def test_control_fields(self):
        fields = run(["dpkg-deb", "--info", str(DEB), "control"]).stdout
        self.assertIn("Package: morvane-desktop\n", fields)
        self.assertIn("Section: comm\n", fields)
        self.assertRegex(fields, r"(?m)^Maintainer: .+ <[^@\s]+@[^>\s]+>$")
        depends = re.search(r"(?m)^Depends: (.*)$", fields)
        self.assertIsNotNone(depends, fields)
        # Computed from the program's libraries: WebKitGTK at least.
        self.assertIn("libwebkit2gtk-4.1-0", depends.group(1))
        self.assertRegex(fields, r"(?m)^Description: \S.*\n \S")

    def test_no_maintainer_scripts(self):
        listing = subprocess.run(["sh", "-c", 'dpkg-deb --ctrl-tarfile "$0" | tar -t', str(DEB)],
                                 capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(sorted(Path(m).name for m in listing if Path(m).name), ["control", "md5sums"])


class InstallRules(unittest.TestCase):
    """cmake --install honours the prefix and DESTDIR, and the staged program answers."""

    def test_prefix_and_destdir(self):
        with tempfile.TemporaryDirectory(prefix="morvane-destdir-") as staging:
            env = {**os.environ, "DESTDIR": staging}
            result = run(["cmake", "--install", str(BUILD_DIR), "--prefix", "/opt/morvane-check"], env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            installed = Path(staging) / "opt/morvane-check"
            self.assertEqual([p.name for p in Path(staging).iterdir()], ["opt"], "something was installed outside the prefix")
            program = installed / "bin/morvane-desktop"
            self.assertTrue(os.access(program, os.X_OK))
            extensions = list(installed.glob("lib*/**/morvane-desktop/webext/*.so"))
            self.assertEqual(len(extensions), 1, sorted(str(p) for p in installed.rglob("*")))
            # The program looks for it by the relative path the build compiled in.
            layout = (BUILD_DIR / "src/backends/gtk/generated/backends/gtk/install_layout.hpp").read_text()
            from_bindir = re.search(r'kExtensionFolderFromBindir = "([^"]*)"', layout).group(1)
            self.assertEqual((program.parent / from_bindir).resolve(), extensions[0].parent.resolve())
            self.assertTrue((installed / f"share/applications/{APP_ID}.desktop").is_file())
            self.assertTrue((installed / f"share/icons/hicolor/512x512/apps/{APP_ID}.png").is_file())
            self.assertTrue(run([str(program), "--version"]).stdout.startswith("Morvane Desktop "))


def main() -> None:
    global DEB, BUILD_DIR, SCREENSHOT_METAINFO
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True, type=Path)
    parser.add_argument("--build-dir", required=True, type=Path)
    parser.add_argument("--screenshot-metainfo", required=True, type=Path,
                        help="the metainfo as the build writes it with screenshots")
    args, rest = parser.parse_known_args()
    DEB, BUILD_DIR, SCREENSHOT_METAINFO = args.deb.resolve(), args.build_dir.resolve(), args.screenshot_metainfo
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
