"""The documents hold: every relative link in README.md and docs/ resolves, to a file and, where
it names one, to a heading there; and the README's two commands are the ones CI and the run
script stand behind.

    test_docs.py
"""

from __future__ import annotations

import re
import subprocess
import sys
import unittest
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
DOCUMENTS = [REPOSITORY / "README.md", *sorted((REPOSITORY / "docs").glob("*.md"))]
# [text](target) and ![alt](target), outside code; a target has no spaces.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.M | re.S)
INLINE_CODE = re.compile(r"`[^`\n]*`")


def links(document: Path) -> list[str]:
    text = INLINE_CODE.sub("", FENCE.sub("", document.read_text()))
    return LINK.findall(text)


def anchor(heading: str) -> str:
    """The anchor a heading gets, as GitHub makes it: lower case, punctuation but "-" dropped,
    spaces made "-"."""
    text = INLINE_CODE.sub(lambda m: m.group(0).strip("`"), heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(document: Path) -> set[str]:
    text = FENCE.sub("", document.read_text())
    return {anchor(line.lstrip("#")) for line in text.splitlines() if re.match(r"#{1,6} ", line)}


def commands(text: str) -> list[str]:
    """The commands of a shell text: its lines without comments, blank lines and `set`/`cd`."""
    found = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line and not line.startswith(("set ", "cd ")):
            found.append(line)
    return found


class Links(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        self.assertIn(REPOSITORY / "docs" / "updates.md", DOCUMENTS)
        for document in DOCUMENTS:
            for target in links(document):
                if re.match(r"[a-z]+:", target):
                    continue  # a web address or mail link: not this test's to reach
                with self.subTest(document=document.name, target=target):
                    path, _, fragment = target.partition("#")
                    resolved = (document.parent / path).resolve() if path else document
                    self.assertTrue(resolved.exists(), f"{document.name} links to {target}, which is not there")
                    if fragment:
                        self.assertEqual(resolved.suffix, ".md", f"{target}: a fragment of a file that is no document")
                        self.assertIn(fragment, anchors(resolved), f"{target}: no such heading in {resolved.name}")

    def test_the_readme_shows_its_pictures(self):
        pictures = [t for t in links(REPOSITORY / "README.md") if t.endswith(".png")]
        self.assertEqual(sorted(pictures), ["docs/settings-dark.png", "docs/settings-light.png", "docs/workspace.png"])


class ReadmeCommands(unittest.TestCase):
    def readme_commands(self) -> list[str]:
        block = re.search(r"```sh\n(.*?)```", (REPOSITORY / "README.md").read_text(), re.S)
        self.assertIsNotNone(block, "README.md opens with no shell block")
        return commands(block.group(1))

    def test_the_readme_opens_with_the_run_and_test_commands(self):
        self.assertEqual(self.readme_commands(), ["bash scripts/run.sh", "bash scripts/test.sh"])

    def test_ci_runs_the_readmes_test_command_from_a_fresh_clone(self):
        ci = commands((REPOSITORY / ".ci" / "run").read_text())
        self.assertEqual(ci, ["bash scripts/install-deps.sh", self.readme_commands()[1]])

    def test_the_run_command_installs_builds_and_starts_the_program(self):
        script = (REPOSITORY / "scripts" / "run.sh").read_text()
        steps = commands(script)
        self.assertEqual(steps[0], "bash scripts/install-deps.sh", "run.sh does not start with the install step")
        self.assertIn("cmake --preset dev >/dev/null", steps)
        self.assertIn('cmake --build --preset dev -j "$(nproc)"', steps)
        self.assertRegex(script, r'program="\$PWD/build/dev/morvane-desktop"')
        self.assertRegex(script, r"scripts/demo_desktop\.py (show|screenshots) \"\$program\"")
        # And the test command installs first too, so both work from a fresh clone.
        self.assertEqual(commands((REPOSITORY / "scripts" / "test.sh").read_text())[0], "bash scripts/install-deps.sh")

    def test_the_scripts_are_shell_bash_can_read(self):
        for script in ("scripts/run.sh", "scripts/test.sh", ".ci/run", "scripts/screenshots.sh"):
            with self.subTest(script=script):
                result = subprocess.run(["bash", "-n", str(REPOSITORY / script)], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]])
