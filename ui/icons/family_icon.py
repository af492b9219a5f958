#!/usr/bin/env python3
"""Draws the family's program icon (a document on a blue tile), shared by the
main program and the updater settings program, and writes it as an .ico file.

Usage: family_icon.py OUTPUT.ico
"""
import math
import sys
from pathlib import Path
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'scripts'))
from iconfile import icon_file  # noqa: E402


def canvas(size, height=None):
    return [[(0, 0, 0, 0) for _ in range(size)] for _ in range(height or size)]


def main_icon(size):
    px = canvas(size)
    s = size / 32.0
    radius = 6 * s
    for y in range(size):
        for x in range(size):
            # rounded blue tile
            cx = min(max(x + 0.5, radius), size - radius)
            cy = min(max(y + 0.5, radius), size - radius)
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius:
                px[y][x] = (20, 105, 200, 255)
            # white sheet with a folded corner
            if 9 * s <= x < 23 * s and 5 * s <= y < 27 * s:
                if not (x >= 18 * s and y < 5 * s + (x - 18 * s)):
                    px[y][x] = (255, 255, 255, 255)
            # three text lines on the sheet
            for line in (12, 16, 20):
                if 11 * s <= x < 21 * s and line * s <= y < (line + 1.6) * s:
                    px[y][x] = (20, 105, 200, 255)
    return px


def family_icon_file():
    return icon_file([(n, main_icon(n)) for n in (16, 32, 48)])


if __name__ == '__main__':
    out = Path(sys.argv[1])
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(family_icon_file())
