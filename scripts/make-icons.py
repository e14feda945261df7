#!/usr/bin/python3
"""Draws the Morvane icon artwork and writes every size the build and the page use.

Run once by hand (the images are committed, not made at build time):

    /usr/bin/python3 scripts/make-icons.py

Needs Pillow (Debian package python3-pil). The output is deterministic, so a
rerun with the same Pillow leaves the committed files unchanged.
"""

from __future__ import annotations

import sys
from pathlib import Path

try:
    from PIL import Image, ImageDraw
except ImportError:  # pragma: no cover - depends on the machine
    sys.exit("make-icons.py needs Pillow: apt-get install python3-pil, then run it with /usr/bin/python3")

ROOT = Path(__file__).resolve().parent.parent

NAVY = (25, 51, 85, 255)  # #193355, the page's primary button colour
NAVY_LIGHT = (38, 72, 114, 255)  # top of the badge's gentle vertical shade
WHITE = (255, 255, 255, 255)
ACCENT = (58, 135, 201, 255)  # #3a87c9, the page's focus colour

# Everything is drawn on a large canvas and scaled down, which gives smooth
# anti-aliased edges that ImageDraw cannot produce on its own.
MASTER = 2048

PNG_SIZES = {
    ROOT / "ui" / "icon.png": 512,
    ROOT / "icons" / "32x32.png": 32,
    ROOT / "icons" / "128x128.png": 128,
    ROOT / "icons" / "256x256.png": 256,
    ROOT / "icons" / "512x512.png": 512,
}
ICO_PATH = ROOT / "icons" / "icon.ico"
ICO_SIZES = (16, 24, 32, 48, 64, 256)


def scaled(value: float) -> int:
    return round(value * MASTER / 512)


def badge_mask() -> Image.Image:
    # A small inset keeps the badge clear of the canvas edge, so the
    # corners and a thin rim stay fully transparent at every size.
    mask = Image.new("L", (MASTER, MASTER), 0)
    inset = scaled(24)
    ImageDraw.Draw(mask).rounded_rectangle(
        (inset, inset, MASTER - 1 - inset, MASTER - 1 - inset),
        radius=scaled(112),
        fill=255,
    )
    return mask


def badge_fill() -> Image.Image:
    fill = Image.new("RGBA", (MASTER, MASTER))
    draw = ImageDraw.Draw(fill)
    for y in range(MASTER):
        t = y / (MASTER - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(NAVY_LIGHT, NAVY))
        draw.line((0, y, MASTER, y), fill=colour)
    return fill


def draw_mark(image: Image.Image, tiny: bool) -> None:
    # A monoline "M" with round ends and a round valley. At tiny sizes a
    # shallow, narrow letter blurs into an "H", so there it is wider with a
    # deeper valley, and the dot, which would be a stray pixel, is left out.
    draw = ImageDraw.Draw(image)
    stroke = scaled(64 if tiny else 58)
    valley = scaled(350 if tiny else 296)
    left, right = (scaled(128), scaled(384)) if tiny else (scaled(150), scaled(362))
    points = [
        (left, scaled(372)),
        (left, scaled(156)),
        (scaled(256), valley),
        (right, scaled(156)),
        (right, scaled(372)),
    ]
    draw.line(points, fill=WHITE, width=stroke, joint="curve")
    radius = stroke / 2
    for x, y in (points[0], points[-1], points[1], points[3]):
        draw.ellipse((x - radius, y - radius, x + radius, y + radius), fill=WHITE)
    if tiny:
        return
    # A small signal dot in the page's focus blue ties the mark to calling.
    dot = scaled(26)
    cx, cy = scaled(256), scaled(392)
    draw.ellipse((cx - dot, cy - dot, cx + dot, cy + dot), fill=ACCENT)


TINY_LIMIT = 24


def master_image(tiny: bool) -> Image.Image:
    image = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    image.paste(badge_fill(), (0, 0), badge_mask())
    draw_mark(image, tiny)
    return image


MASTERS = {}


def at_size(size: int) -> Image.Image:
    tiny = size <= TINY_LIMIT
    if tiny not in MASTERS:
        MASTERS[tiny] = master_image(tiny)
    return MASTERS[tiny].resize((size, size), Image.Resampling.LANCZOS)


def main() -> None:
    for path, size in PNG_SIZES.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        at_size(size).save(path, format="PNG", optimize=True)
        print(f"wrote {path.relative_to(ROOT)} ({size}x{size})")

    frames = [at_size(size) for size in ICO_SIZES]
    # BMP frames are read by every resource compiler and icon loader;
    # each frame is drawn from the master rather than left to the encoder.
    frames[-1].save(
        ICO_PATH,
        format="ICO",
        sizes=[(size, size) for size in ICO_SIZES],
        append_images=frames[:-1],
        bitmap_format="bmp",
    )
    print(f"wrote {ICO_PATH.relative_to(ROOT)} ({', '.join(map(str, ICO_SIZES))})")


if __name__ == "__main__":
    main()
