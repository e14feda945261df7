"""Starts the program under a virtual display and saves a picture of its settings window.

  screenshot.py PROGRAM OUT_DIR [--dark] [--name NAME]

Prints the path of the PNG it wrote.  --dark starts the program with GTK's
dark Adwaita variant, which WebKitGTK passes to the page as
prefers-color-scheme: dark.
"""

from __future__ import annotations

import argparse
import subprocess
import sys
from pathlib import Path

import page
import x11
from session import Session, SessionError, poll

DARK_ENV = {"GTK_THEME": "Adwaita:dark"}
# The page's ground colour in each scheme; a corner pixel of the window shows
# it once the page has painted.
BACKGROUND = {"light": (0xEE, 0xF1, 0xEF), "dark": (0x17, 0x21, 0x2A)}
CORNER = (4, 4)


def pixel(path: Path, x: int, y: int, env: dict | None = None) -> tuple[int, int, int]:
    channel = lambda c: f"%[fx:int(255*p{{{x},{y}}}.{c}+0.5)]"  # noqa: E731
    result = subprocess.run(["convert", str(path), "-format", f"{channel('r')},{channel('g')},{channel('b')}",
                             "info:"], capture_output=True, text=True, timeout=60, env=env)
    if result.returncode != 0:
        raise SessionError(f"cannot read {path}: {result.stderr.strip()}")
    return tuple(int(v) for v in result.stdout.split(","))


def capture_painted(session: Session, window: int, path: Path, ground, what: str) -> Path:
    """Saves `window` once its page shows `ground` in the corner, which it does once painted."""
    path.parent.mkdir(parents=True, exist_ok=True)

    def painted():
        x11.screenshot(session, path, window)
        return pixel(path, *CORNER) == ground

    poll(f"{what} to show the page ground {ground}", painted, timeout=30, interval=0.5,
         describe=lambda: f"corner pixel {pixel(path, *CORNER)}")
    return path


def capture_settings_window(session: Session, path: Path, scheme: str) -> Path:
    """Waits for the page to paint in the given scheme, then saves the window."""
    window = x11.find_window(session)
    page.wait_rendered(session)
    x11.wait_viewable(session, window, True, "before the screenshot")
    return capture_painted(session, window, path, BACKGROUND[scheme], f"the window in the {scheme} scheme")


def take(program: str, out_dir: Path, dark: bool = False, name: str | None = None) -> Path:
    scheme = "dark" if dark else "light"
    target = Path(out_dir) / (name or f"settings-{scheme}.png")
    with Session(program, f"screenshot-{scheme}", extra_env=DARK_ENV if dark else None) as session:
        session.launch()
        return capture_settings_window(session, target, scheme)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("out_dir")
    parser.add_argument("--dark", action="store_true")
    parser.add_argument("--name")
    args = parser.parse_args()
    print(take(args.program, Path(args.out_dir), args.dark, args.name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
