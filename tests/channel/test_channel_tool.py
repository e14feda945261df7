"""morvane-channel as the workspace team runs it, with minisign as the oracle of its signatures.

    test_channel_tool.py --tool build/ci/tools/channel/morvane-channel

What it signs verifies with minisign; a key minisign keeps under a password opens with the
password on the standard input; a channel whose installer minisign signed with a trusted comment
of its own is refused; a refused channel leaves nothing behind.
"""

from __future__ import annotations

import argparse
import base64
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "update-channel"
ORIGIN = "https://workspace.morvane.test"
TOOL: Path


def run(*args: str, stdin: str = "") -> subprocess.CompletedProcess:
    return subprocess.run([str(TOOL), *args], input=stdin, capture_output=True, text=True, timeout=120)


@unittest.skipIf(shutil.which("minisign") is None, "Debian's minisign is not installed")
class ChannelTool(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="morvane-channel-test-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.setup_program = self.folder / "Morvane_0.1.2_x64-setup.exe"
        self.setup_program.write_bytes(b"MZ\x90\x00 a setup program\xff")
        self.package = self.folder / "morvane-desktop_0.1.2_amd64.deb"
        self.package.write_bytes(b"!<arch>\ndebian-binary   a package")

    def make(self, out: Path, *extra: str, key: Path = FIXTURES / "demo-channel.key",
             public: Path = FIXTURES / "demo-channel.pub", stdin: str = "") -> subprocess.CompletedProcess:
        return run("make", "--origin", ORIGIN, "--public-key", str(public), "--secret-key", str(key),
                   "--version", "0.1.2", "--installed", "0.1.1", "--windows", str(self.setup_program),
                   "--linux", str(self.package), "--notes", "Pilot.", "--out", str(out), *extra, stdin=stdin)

    def check(self, folder: Path, *extra: str) -> subprocess.CompletedProcess:
        return run("check", "--origin", ORIGIN, "--public-key", str(FIXTURES / "demo-channel.pub"),
                   "--installed", "0.1.1", "--demo", *extra, str(folder))

    def minisign_verifies(self, public: Path, file: Path, signature: Path) -> str:
        result = subprocess.run(["minisign", "-V", "-p", str(public), "-m", str(file), "-x", str(signature)],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_what_it_signs_minisign_verifies_with_the_comment_naming_the_file(self):
        out = self.folder / "channel"
        result = self.make(out, "--demo")
        self.assertEqual(result.returncode, 0, result.stderr)
        manifest = json.loads((out / "pilot.json").read_text())
        self.assertEqual(manifest["version"], "0.1.2")
        self.assertEqual(set(manifest["platforms"]), {"windows-x86_64-nsis", "linux-x86_64-deb"})
        for entry, installer in (("windows-x86_64-nsis", self.setup_program), ("linux-x86_64-deb", self.package)):
            published = out / "pilot" / installer.name
            self.assertEqual(published.read_bytes(), installer.read_bytes())
            self.assertEqual(manifest["platforms"][entry]["url"], f"{ORIGIN}/desktop-updates/pilot/{installer.name}")
            # The manifest's signature is the file beside the installer, and minisign takes it.
            signature = base64.b64decode(manifest["platforms"][entry]["signature"])
            self.assertEqual(signature, (out / "pilot" / f"{installer.name}.minisig").read_bytes())
            said = self.minisign_verifies(FIXTURES / "demo-channel.pub", published,
                                          out / "pilot" / f"{installer.name}.minisig")
            self.assertRegex(said, rf"Trusted comment: timestamp:[0-9]+\tfile:{installer.name}\thashed")
        self.assertEqual(self.check(out).returncode, 0)

    def test_a_key_kept_under_a_password_opens_with_it_and_only_with_it(self):
        key, public = self.folder / "pilot.key", self.folder / "pilot.pub"
        made = subprocess.run(["minisign", "-G", "-p", str(public), "-s", str(key)], input="pilot pw\npilot pw\n",
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        wrong = self.make(self.folder / "wrong", key=key, public=public, stdin="not it\n")
        self.assertEqual(wrong.returncode, 1)
        self.assertIn("does not open with that password", wrong.stderr)
        self.assertFalse((self.folder / "wrong").exists())
        out = self.folder / "channel"
        right = self.make(out, key=key, public=public, stdin="pilot pw\n")
        self.assertEqual(right.returncode, 0, right.stderr)
        self.minisign_verifies(public, out / "pilot" / self.package.name,
                               out / "pilot" / f"{self.package.name}.minisig")

    def test_a_refused_channel_leaves_nothing_behind(self):
        out = self.folder / "channel"
        result = self.make(out)  # the demo key, without --demo
        self.assertEqual(result.returncode, 1)
        self.assertIn("refused: the public key is the demo channel's key", result.stderr)
        self.assertFalse(out.exists())

    def test_an_installer_minisign_signed_with_a_comment_of_its_own_is_refused(self):
        out = self.folder / "channel"
        self.assertEqual(self.make(out, "--demo").returncode, 0)
        published = out / "pilot" / self.setup_program.name
        for comment, verdict in (("pilot build", "names no file"), (None, None)):
            signature = self.folder / "by-minisign.minisig"
            argv = ["minisign", "-S", "-s", str(FIXTURES / "demo-channel.key"), "-m", str(published),
                    "-x", str(signature)]
            signed = subprocess.run([*argv, *(["-t", comment] if comment else [])], capture_output=True,
                                    timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(signed.returncode, 0, signed.stderr)
            manifest = json.loads((out / "pilot.json").read_text())
            manifest["platforms"]["windows-x86_64-nsis"]["signature"] = base64.b64encode(
                signature.read_bytes()).decode()
            (out / "pilot.json").write_text(json.dumps(manifest))
            result = self.check(out)
            if verdict is None:
                # minisign's own default comment is the one the program requires.
                self.assertEqual(result.returncode, 0, result.stderr)
            else:
                self.assertEqual(result.returncode, 1)
                self.assertIn(verdict, result.stderr)

    def test_sign_writes_what_minisign_verifies(self):
        result = subprocess.run([str(TOOL), "sign", "--secret-key", str(FIXTURES / "demo-channel.key"),
                                 "--name", "Morvane_0.1.0_x64-setup.exe", str(self.setup_program)],
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        signature = self.folder / "s.minisig"
        signature.write_bytes(result.stdout)
        said = self.minisign_verifies(FIXTURES / "demo-channel.pub", self.setup_program, signature)
        self.assertIn("\tfile:Morvane_0.1.0_x64-setup.exe\thashed", said)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, type=Path)
    known, rest = parser.parse_known_args()
    TOOL = known.tool.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
