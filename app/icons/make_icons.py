#!/usr/bin/env python3
"""Draws the main program's icons and writes them as .ico files.

Usage: make_icons.py OUTPUT_DIR
The pictures are simple shapes drawn here: the program icon (a document on a
blue tile) and the two sort-direction arrows.
"""
import math
import struct
import sys
from pathlib import Path


def ico(images):
    """images: list of (size, pixels) with pixels[y][x] = (r, g, b, a), top row first."""
    header = struct.pack('<HHH', 0, 1, len(images))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for size, px in images:
        bmp = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        for y in reversed(range(size)):
            for x in range(size):
                r, g, b, a = px[y][x]
                bmp += bytes((b, g, r, a))
        row_bytes = ((size + 31) // 32) * 4
        for y in reversed(range(size)):
            bits = bytearray(row_bytes)
            for x in range(size):
                if px[y][x][3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            bmp += bytes(bits)
        dim = size if size < 256 else 0
        entries += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(bmp), offset)
        blobs += bmp
        offset += len(bmp)
    return header + entries + blobs


def canvas(size):
    return [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]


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


def arrow(size, up):
    px = canvas(size)
    for y in range(size):
        for x in range(size):
            row = y if up else size - 1 - y
            half = (row - 3) * 0.6
            if 3 <= row <= 12 and abs(x + 0.5 - size / 2) <= half + 0.5:
                px[y][x] = (60, 60, 60, 255)
    return px


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / 'main.ico').write_bytes(ico([(n, main_icon(n)) for n in (16, 32, 48)]))
    (out / 'sort_ascending.ico').write_bytes(ico([(16, arrow(16, True))]))
    (out / 'sort_descending.ico').write_bytes(ico([(16, arrow(16, False))]))


if __name__ == '__main__':
    main()
