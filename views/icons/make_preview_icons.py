#!/usr/bin/env python3
"""Draws the preview window's icons, its two hand cursors and the placeholder
page picture "bitmap1.bmp".

Usage: make_preview_icons.py OUTPUT_DIR
Every picture is a few simple shapes drawn here, at 16, 32 and 48 pixels.
"""
import math
import struct
import sys
from pathlib import Path
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'scripts'))
from iconfile import icon_file  # noqa: E402


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def shape(self, inside, c):
        """inside(u, v) with u, v in 0..1 (pixel centres)."""
        n = self.size
        for y in range(n):
            for x in range(n):
                if inside((x + 0.5) / n, (y + 0.5) / n):
                    self.put(x, y, c)


def seg_dist(u, v, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(u - ax - t * dx, v - ay - t * dy)


BLUE = (40, 100, 190, 255)
DARK = (50, 50, 60, 255)
WHITE = (255, 255, 255, 255)
RED = (200, 50, 40, 255)
PAPER = (250, 250, 245, 255)
GREY = (120, 120, 130, 255)
SKIN = (250, 220, 180, 255)


def magnifier(size, plus):
    c = Canvas(size)
    c.shape(lambda u, v: 0.26 < math.hypot(u - 0.42, v - 0.42) < 0.36, DARK)
    c.shape(lambda u, v: math.hypot(u - 0.42, v - 0.42) <= 0.26, WHITE)
    c.shape(lambda u, v: seg_dist(u, v, (0.66, 0.66), (0.92, 0.92)) < 0.09, DARK)
    c.shape(lambda u, v: abs(v - 0.42) < 0.05 and abs(u - 0.42) < 0.17, BLUE)
    if plus:
        c.shape(lambda u, v: abs(u - 0.42) < 0.05 and abs(v - 0.42) < 0.17, BLUE)
    return c.px


def rotate_arrow(size, left):
    c = Canvas(size)

    def ring(u, v):
        if not left:
            u = 1 - u
        r = math.hypot(u - 0.5, v - 0.55)
        ang = math.degrees(math.atan2(v - 0.55, u - 0.5))
        return 0.24 < r < 0.36 and not (-150 < ang < -60)

    def head(u, v):
        if not left:
            u = 1 - u
        # triangle pointing down at the arc's upper left end
        return v > 0.08 and v < 0.42 and abs(u - 0.2) < (0.42 - v) * 0.6 + 0.001 and v > 0.18

    c.shape(ring, BLUE)
    c.shape(head, BLUE)
    return c.px


def trash(size):
    c = Canvas(size)
    c.shape(lambda u, v: 0.22 < u < 0.78 and 0.3 < v < 0.92, GREY)
    c.shape(lambda u, v: 0.28 < u < 0.72 and 0.36 < v < 0.86 and int(u * 10) % 2 == 0, (200, 200, 205, 255))
    c.shape(lambda u, v: 0.14 < u < 0.86 and 0.18 < v < 0.26, DARK)
    c.shape(lambda u, v: 0.4 < u < 0.6 and 0.1 < v < 0.2, DARK)
    return c.px


def help_icon(size):
    c = Canvas(size)
    c.shape(lambda u, v: math.hypot(u - 0.5, v - 0.5) < 0.46, BLUE)

    def mark(u, v):
        r = math.hypot(u - 0.5, v - 0.36)
        ang = math.degrees(math.atan2(v - 0.36, u - 0.5))
        arc = 0.09 < r < 0.18 and not (40 < ang < 150)
        stem = abs(u - 0.5) < 0.05 and 0.5 < v < 0.64
        dot = math.hypot(u - 0.5, v - 0.76) < 0.06
        return arc or stem or dot

    c.shape(mark, WHITE)
    return c.px


def hand(size, closed):
    c = Canvas(size)
    palm = lambda u, v: 0.25 < u < 0.8 and 0.45 < v < 0.85
    c.shape(palm, SKIN)
    if not closed:
        for i, x in enumerate((0.3, 0.43, 0.56, 0.69)):
            c.shape(lambda u, v, x=x: abs(u - x) < 0.05 and 0.12 + 0.03 * abs(i - 1.5) < v < 0.5, SKIN)
        c.shape(lambda u, v: seg_dist(u, v, (0.78, 0.6), (0.92, 0.42)) < 0.05, SKIN)
    else:
        c.shape(lambda u, v: 0.25 < u < 0.8 and 0.35 < v < 0.47 and int(u * 16) % 3 != 0, SKIN)
    # outline
    src = [row[:] for row in c.px]
    n = size
    for y in range(n):
        for x in range(n):
            if src[y][x][3] == 0 and any(0 <= x + dx < n and 0 <= y + dy < n and src[y + dy][x + dx][3]
                                         for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                c.put(x, y, DARK)
    return c.px


def placeholder_bmp(w, h):
    """A light page with a grey frame, 24-bit bottom-up."""
    row_bytes = (w * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(h)):
        row = bytearray()
        for x in range(w):
            edge = x < 2 or y < 2 or x >= w - 2 or y >= h - 2
            r, g, b = (160, 160, 165) if edge else (236, 236, 232)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        data += row
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    sizes = (16, 32, 48)
    icons = {
        'preview_zoom_out.ico': lambda s: magnifier(s, False),
        'preview_zoom_in.ico': lambda s: magnifier(s, True),
        'preview_rotate_left.ico': lambda s: rotate_arrow(s, True),
        'preview_rotate_right.ico': lambda s: rotate_arrow(s, False),
        'preview_delete.ico': trash,
        'preview_help.ico': help_icon,
    }
    for name, draw in icons.items():
        (out / name).write_bytes(icon_file([(s, draw(s)) for s in sizes]))
    (out / 'preview_hand_closed.cur').write_bytes(icon_file([(32, hand(32, True))], (10, 10)))
    (out / 'preview_hand_open.cur').write_bytes(icon_file([(32, hand(32, False))], (10, 10)))
    (out / 'bitmap1.bmp').write_bytes(placeholder_bmp(150, 200))


if __name__ == '__main__':
    main()
