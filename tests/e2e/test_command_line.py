"""--version and --help answer on their own, with or without a display, and never reach a running
instance; every other argument, an unknown --option included, is ignored."""

from __future__ import annotations

import os
import re
import subprocess
import tempfile
from pathlib import Path

import page
import x11
from e2e_case import E2ETestCase, main

ROOT = Path(__file__).resolve().parents[2]
VERSION = re.search(r"project\(morvane_desktop VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
CANNOT_START = "Morvane desktop could not start: cannot open display\n"


class WithoutADisplay(E2ETestCase):
    def run_alone(self, *args: str) -> tuple[subprocess.CompletedProcess, list]:
        """Runs the program with no display, no bus and empty folders; returns what it left in them."""
        with tempfile.TemporaryDirectory(prefix="morvane-cli-") as folder:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
            for variable in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
                env[variable] = str(Path(folder) / variable.lower())
                os.mkdir(env[variable], 0o700)
            result = subprocess.run([self.program, *args], env=env, capture_output=True, text=True, timeout=60,
                                    stdin=subprocess.DEVNULL)
            left = sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*") if p.name not in (
                "home", "xdg_runtime_dir", "xdg_config_home", "xdg_cache_home", "xdg_data_home"))
        return result, left

    def test_version_is_the_product_name_and_version(self):
        result, left = self.run_alone("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, f"Morvane Desktop {VERSION}\n", ""))
        self.assertEqual(left, [], "asking for the version touched the user's folders")

    def test_help_lists_every_accepted_argument(self):
        result, left = self.run_alone("--help")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("Usage: morvane-desktop"), result.stdout)
        for option in ("--startup", "--help", "--version"):
            self.assertRegex(result.stdout, rf"(?m)^  {option} ", f"{option} is not listed")
        self.assertEqual(left, [])

    def test_the_first_argument_asking_for_an_answer_decides(self):
        rows = [
            (("--startup", "--version"), f"Morvane Desktop {VERSION}\n"),
            (("--version", "--bogus"), f"Morvane Desktop {VERSION}\n"),
            (("--bogus", "--version"), f"Morvane Desktop {VERSION}\n"),
        ]
        for args, out in rows:
            with self.subTest(args=args):
                result, left = self.run_alone(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, out, ""))
                self.assertEqual(left, [])
        result, _ = self.run_alone("--startup", "--verbose", "--help")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("Usage: morvane-desktop"), result.stdout)

    def test_other_arguments_are_ignored(self):
        # Unknown options and near misses of the program's own alike: it goes on to start, and with
        # no display says so.
        for args in (("--bogus",), ("--version=2",), ("--Help",), ("-x",), ("plain",), ("--", "--bogus"),
                     ("--", "--version")):
            with self.subTest(args=args):
                result, _ = self.run_alone(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, "", CANNOT_START))


class WithARunningInstance(E2ETestCase):
    def test_answers_never_bring_the_running_instance_forward(self):
        session, window, _ = self.start_rendered()
        x11.close_and_wait_hidden(session, window)
        for args in (("--version",), ("--help",), ("--bogus", "--version"), ("--startup", "--version")):
            with self.subTest(args=args):
                result = session.run_tool([session.program, *args], check=False)
                self.assertEqual(result.returncode, 0, result.stderr)
        # A round trip through the program's event loop: a launch handed over before it would
        # have been shown by now.
        page.read(session)
        self.assertFalse(x11.is_viewable(session, window), "an answering launch showed the running instance")
        session.assert_running()
        # The same window does come forward for a launch that is handed over, a launch with an
        # unknown option as much as a plain one.
        for args in ((), ("--bogus",)):
            with self.subTest(args=args):
                self.assertEqual(session.launch_again(*args), 0, session.log_tail("second-launch.log"))
                x11.wait_shown_and_focused(session, window, f"after a second launch with {args}")
                x11.close_and_wait_hidden(session, window)


if __name__ == "__main__":
    main()
