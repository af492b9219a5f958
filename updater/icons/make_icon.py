#!/usr/bin/env python3
"""Draws the updater's program icon (a white arrow into a tray on a green
tile) and writes it as an .ico file with 16, 32 and 48 pixel pictures.

Usage: make_icon.py OUTPUT.ico
"""
import math
import sys
from pathlib import Path
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'scripts'))
from iconfile import icon_file  # noqa: E402


def picture(size):
    s = size / 32.0
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    radius = 6 * s
    white = (255, 255, 255, 255)
    for y in range(size):
        for x in range(size):
            fx, fy = x + 0.5, y + 0.5
            cx = min(max(fx, radius), size - radius)
            cy = min(max(fy, radius), size - radius)
            if math.hypot(fx - cx, fy - cy) <= radius:
                px[y][x] = (30, 150, 90, 255)
            # arrow shaft and head
            if 13.5 * s <= fx < 18.5 * s and 5 * s <= fy < 15 * s:
                px[y][x] = white
            if 15 * s <= fy < 21 * s and abs(fx - 16 * s) <= (21 * s - fy) * 1.2:
                px[y][x] = white
            # tray
            if 7 * s <= fx < 25 * s and 24 * s <= fy < 26.5 * s:
                px[y][x] = white
            if (7 * s <= fx < 9.5 * s or 22.5 * s <= fx < 25 * s) and 19 * s <= fy < 26.5 * s:
                px[y][x] = white
    return px


def main():
    with open(sys.argv[1], 'wb') as f:
        f.write(icon_file([(n, picture(n)) for n in (16, 32, 48)]))


if __name__ == '__main__':
    main()
