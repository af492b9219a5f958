#!/usr/bin/env python3
"""Draws the file views' icons and writes them as .ico files.

Usage: make_icons.py OUTPUT_DIR
Simple shapes drawn here: a sheet per document kind (red PDF, blue JPEG,
yellow folder of pictures) at 16 px for the list and at 24 px as the cells'
badges, and the default thumbnail (a grey sheet with a picture mark).
"""
import sys
from pathlib import Path
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'scripts'))
from iconfile import icon_file  # noqa: E402


def canvas(size):
    return [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]


def sheet(size, colour, folder=False):
    px = canvas(size)
    s = size / 16.0
    for y in range(size):
        for x in range(size):
            if folder:
                tab = 2 * s <= x < 7 * s and 2 * s <= y < 4 * s
                body = 1 * s <= x < 15 * s and 4 * s <= y < 14 * s
                if tab or body:
                    edge = x < 2 * s or x >= 14 * s or y >= 13 * s or (tab and y < 3 * s)
                    px[y][x] = (120, 90, 0, 255) if edge else colour
            else:
                if 3 * s <= x < 13 * s and 1 * s <= y < 15 * s and not (x >= 10 * s and y < 1 * s + (x - 10 * s)):
                    edge = x < 4 * s or x >= 12 * s or y < 2 * s or y >= 14 * s
                    px[y][x] = (70, 70, 70, 255) if edge else (255, 255, 255, 255)
                if 4 * s <= x < 12 * s and 8 * s <= y < 12 * s:
                    px[y][x] = colour
    return px


def default_thumbnail(size):
    px = canvas(size)
    for y in range(size):
        for x in range(size):
            if 10 <= x < size - 10 and 4 <= y < size - 4:
                edge = x < 12 or x >= size - 12 or y < 6 or y >= size - 6
                px[y][x] = (110, 110, 110, 255) if edge else (235, 235, 235, 255)
            # a mountain and a sun: "a picture"
            if 16 <= x < size - 16 and size // 2 <= y < size - 12:
                if y - size // 2 >= abs(x - size // 2) - 8:
                    px[y][x] = (120, 160, 200, 255)
            if (x - (size - 26)) ** 2 + (y - 20) ** 2 <= 25:
                px[y][x] = (230, 170, 40, 255)
    return px


KINDS = {
    'pdf': (200, 40, 40, 255),
    'jpeg': (40, 110, 200, 255),
    'jpeg_folder': (240, 200, 60, 255),
}


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, colour in KINDS.items():
        folder = name == 'jpeg_folder'
        (out / f'type_{name}.ico').write_bytes(icon_file([(16, sheet(16, colour, folder))]))
        (out / f'badge_{name}.ico').write_bytes(icon_file([(24, sheet(24, colour, folder))]))
    (out / 'default_thumbnail.ico').write_bytes(icon_file([(70, default_thumbnail(70))]))


if __name__ == '__main__':
    main()
