#!/usr/bin/env python3
"""Draws the default thumbnail "defaultThumbnail.JPG": the picture of a
document that has no picture of its own (a PDF of another program, a JPEG
that cannot be read), laid beside the main program.

Usage: make_default_thumbnail.py CJPEG OUTPUT.JPG
A light page with a folded corner, a few grey lines of text and an empty
picture frame, drawn here as a PPM and encoded by cjpeg (libjpeg-turbo).
"""
import subprocess
import sys
import tempfile
from pathlib import Path

WIDTH, HEIGHT = 150, 200
BACK = (150, 150, 150)      # the thumbnail view's grey around a page
PAPER = (250, 250, 246)
EDGE = (120, 120, 128)
FOLD = (218, 218, 212)
LINE = (190, 190, 196)
FRAME = (150, 160, 178)


def draw():
    px = [[BACK] * WIDTH for _ in range(HEIGHT)]
    left, top, right, bottom = 14, 10, WIDTH - 14, HEIGHT - 10
    fold = 26

    def on_page(x, y):
        return left <= x < right and top <= y < bottom and (x - (right - fold)) <= (y - top)

    for y in range(HEIGHT):
        for x in range(WIDTH):
            if not on_page(x, y):
                continue
            border = (x in (left, right - 1) or y in (top, bottom - 1)
                      or (x - (right - fold)) == (y - top))
            px[y][x] = EDGE if border else PAPER
    # The folded corner: a triangle under the cut, with its edges.
    for y in range(top, top + fold):
        for x in range(right - fold, right):
            if (x - (right - fold)) <= (y - top):
                edge = x == right - fold or y == top + fold - 1 or (x - (right - fold)) == (y - top)
                px[y][x] = EDGE if edge else FOLD
    # Lines of text.
    for n, y in enumerate(range(top + 20, top + 20 + 6 * 9, 9)):
        end = right - 14 - (fold if y < top + fold else 0) - (22 if n % 3 == 2 else 0)
        for yy in (y, y + 1):
            for x in range(left + 12, end):
                px[yy][x] = LINE
    # An empty picture frame with a cross: no picture could be made.
    fl, ft, fr, fb = left + 18, top + 90, right - 18, bottom - 24
    for y in range(ft, fb):
        for x in range(fl, fr):
            frame = x in (fl, fl + 1, fr - 2, fr - 1) or y in (ft, ft + 1, fb - 2, fb - 1)
            u = (x - fl) / (fr - fl - 1)
            v = (y - ft) / (fb - ft - 1)
            cross = abs(u - v) < 0.02 or abs(u + v - 1) < 0.02
            if frame or cross:
                px[y][x] = FRAME
    return px


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    cjpeg, out = sys.argv[1], Path(sys.argv[2])
    out.parent.mkdir(parents=True, exist_ok=True)
    px = draw()
    ppm = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(c for row in px for p in row for c in p)
    with tempfile.TemporaryDirectory() as tmp:
        src = Path(tmp) / "default.ppm"
        src.write_bytes(ppm)
        subprocess.run([cjpeg, "-quality", "90", "-optimize", "-outfile", str(out), str(src)], check=True)
    data = out.read_bytes()
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        raise SystemExit("%s: not a JPEG" % out)


if __name__ == "__main__":
    main()
