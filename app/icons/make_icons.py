#!/usr/bin/env python3
"""Draws the main program's icons and writes them as .ico files.

Usage: make_icons.py OUTPUT_DIR
The pictures are simple shapes drawn here: the two sort-direction arrows, the
toolbar, battery and scanner-row pictures; the program icon (a document on a
blue tile) is the family's, drawn by ui/icons/family_icon.py.
"""
import math
import sys
from pathlib import Path
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'scripts'))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'ui' / 'icons'))
from iconfile import icon_file  # noqa: E402
from family_icon import canvas, family_icon_file  # noqa: E402


def fill(px, test, colour):
    for y in range(len(px)):
        for x in range(len(px[0])):
            if test(x + 0.5, y + 0.5):
                px[y][x] = colour
    return px


def scan_picture(active):
    """The scan button's picture, 102 x 25: a rounded bar with a sheet and an arrow."""
    w, h = 102, 25
    px = canvas(w, h)
    bar = (30, 110, 205, 255) if active else (160, 160, 160, 255)
    r = 6

    def in_bar(x, y):
        cx = min(max(x, r), w - r)
        cy = min(max(y, r), h - r)
        return math.hypot(x - cx, y - cy) <= r
    fill(px, in_bar, bar)
    white = (255, 255, 255, 255)
    fill(px, lambda x, y: 30 <= x < 44 and 5 <= y < 20, white)                       # sheet
    fill(px, lambda x, y: 33 <= x < 41 and y in (9.5, 12.5, 15.5), bar)              # its lines
    fill(px, lambda x, y: 50 <= x < 62 and 11 <= y < 14, white)                       # arrow shaft
    fill(px, lambda x, y: 62 <= x < 70 and abs(y - 12.5) <= (70 - x) * 0.9, white)    # arrow head
    fill(px, lambda x, y: 74 <= x < 78 and 5 <= y < 20, white)                        # the computer's edge
    return px


def toolbar_picture(kind, size):
    px = canvas(size)
    s = size / 32.0
    blue = (30, 100, 190, 255)
    dark = (60, 60, 60, 255)
    c = size / 2
    if kind == 'connect':      # three arcs and a dot
        for k in (1, 2, 3):
            fill(px, lambda x, y, k=k: abs(math.hypot(x - c, y - 26 * s) - 7 * k * s) <= 1.6 * s
                 and y < 26 * s - abs(x - c) * 0.6, blue)
        fill(px, lambda x, y: math.hypot(x - c, y - 26 * s) <= 2.5 * s, blue)
    elif kind == 'export':     # a tray and an arrow leaving it
        fill(px, lambda x, y: (4 * s <= x < 28 * s and 24 * s <= y < 28 * s) or
             ((4 * s <= x < 8 * s or 24 * s <= x < 28 * s) and 16 * s <= y < 28 * s), dark)
        fill(px, lambda x, y: 14 * s <= x < 18 * s and 8 * s <= y < 22 * s, blue)
        fill(px, lambda x, y: y < 12 * s and abs(x - c) <= (y - 2 * s) * 0.9, blue)
    elif kind == 'list':       # four lines
        fill(px, lambda x, y: 2 * s <= x < 30 * s and int(y / (8 * s)) < 4 and (y % (8 * s)) < 4 * s, dark)
    elif kind == 'thumb':      # four tiles
        fill(px, lambda x, y: (x % (16 * s)) < 12 * s and (y % (16 * s)) < 12 * s, dark)
    elif kind == 'settings':   # a gear
        def gear(x, y):
            d = math.hypot(x - c, y - c)
            a = math.atan2(y - c, x - c)
            outer = 12 * s if math.cos(8 * a) > 0.2 else 9.5 * s
            return 4.5 * s <= d <= outer
        fill(px, gear, dark)
    elif kind == 'help':       # a blue disc with a question hook
        fill(px, lambda x, y: math.hypot(x - c, y - c) <= 14 * s, blue)
        white = (255, 255, 255, 255)
        fill(px, lambda x, y: abs(math.hypot(x - c, y - 12 * s) - 5 * s) <= 1.6 * s and
             not (x < c and y > 12 * s), white)
        fill(px, lambda x, y: c - 1.6 * s <= x < c + 1.6 * s and 17 * s <= y < 21 * s, white)
        fill(px, lambda x, y: math.hypot(x - c, y - 25 * s) <= 2 * s, white)
    return px


def battery(level, charging):
    """24 x 24: an outline with level quarters filled (0 to 4), a bolt while charging."""
    px = canvas(24)
    dark = (50, 50, 50, 255)
    fill(px, lambda x, y: (2 <= x < 20 and 6 <= y < 18) and not (4 <= x < 18 and 8 <= y < 16), dark)
    fill(px, lambda x, y: 20 <= x < 22 and 10 <= y < 14, dark)
    colour = (210, 40, 40, 255) if level <= 1 else (40, 170, 60, 255)
    fill(px, lambda x, y: 5 <= x < 5 + 3 * level + (level > 0) and 9 <= y < 15, colour)
    if charging:
        fill(px, lambda x, y: abs((x - 11) + (y - 12) * 0.5) <= 1.2 and 7 <= y < 17, (250, 200, 0, 255))
    return px


def scanner_row(size, model, busy=False, signal=None):
    """A scanner of the list: desktop (wide body, paper tray), mobile (slim bar)
    or another model (grey with a question mark); grey and crossed when not
    available; signal bars 1 to 3, or a dash for no level (signal 0)."""
    px = canvas(size)
    s = size / 32.0
    body = {'desk': (40, 110, 190, 255), 'mobile': (30, 150, 130, 255), 'other': (130, 130, 130, 255)}[model]
    if busy:
        body = (170, 170, 170, 255)
    dark = (45, 45, 45, 255)
    if model == 'mobile':
        fill(px, lambda x, y: 3 * s <= x < 25 * s and 13 * s <= y < 21 * s, body)
        fill(px, lambda x, y: 5 * s <= x < 23 * s and 11 * s <= y < 13 * s, dark)
    else:
        fill(px, lambda x, y: 3 * s <= x < 25 * s and 12 * s <= y < 24 * s, body)
        fill(px, lambda x, y: 6 * s <= x < 22 * s and 5 * s <= y < 12 * s and (x - 6 * s) > (12 * s - y) * 0.6, (235, 235, 235, 255))
        fill(px, lambda x, y: 6 * s <= x < 22 * s and 17 * s <= y < 18.5 * s, dark)
    if model == 'other':
        fill(px, lambda x, y: 12 * s <= x < 16 * s and (14 * s <= y < 16 * s or 20 * s <= y < 22 * s), (255, 255, 255, 255))
        fill(px, lambda x, y: 14 * s <= x < 16 * s and 16 * s <= y < 19 * s, (255, 255, 255, 255))
    if busy:
        fill(px, lambda x, y: 2 * s <= x < 30 * s and abs((x - 2 * s) - (y - 4 * s) * 28.0 / 24.0) < 1.5 * s
             and 4 * s <= y < 28 * s, (200, 40, 40, 255))
    if signal is not None:
        green = (40, 170, 60, 255)
        if signal == 0:
            fill(px, lambda x, y: 26 * s <= x < 31 * s and 25 * s <= y < 27 * s, dark)
        for i in range(3):
            on = i < signal
            h = (i + 1) * 3 * s
            fill(px, lambda x, y, i=i, h=h, on=on: 25 * s + i * 2.4 * s <= x < 26.6 * s + i * 2.4 * s
                 and 30 * s - h <= y < 30 * s, green if on else (200, 200, 200, 255))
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
    (out / 'main.ico').write_bytes(family_icon_file())
    (out / 'sort_ascending.ico').write_bytes(icon_file([(16, arrow(16, True))]))
    (out / 'sort_descending.ico').write_bytes(icon_file([(16, arrow(16, False))]))
    (out / 'scan.ico').write_bytes(icon_file([((102, 25), scan_picture(True))]))
    (out / 'scan_off.ico').write_bytes(icon_file([((102, 25), scan_picture(False))]))
    for kind in ('connect', 'export', 'list', 'thumb', 'settings', 'help'):
        (out / (kind + '.ico')).write_bytes(icon_file([(n, toolbar_picture(kind, n)) for n in (16, 32, 48)]))
    for level in range(5):
        (out / ('battery%d.ico' % level)).write_bytes(icon_file([(24, battery(level, False))]))
        (out / ('battery%d_charging.ico' % level)).write_bytes(icon_file([(24, battery(level, True))]))

    rows = {
        'row_other': ('other', False, None), 'row_desk': ('desk', False, None), 'row_desk_busy': ('desk', True, None),
        'row_other_busy': ('other', True, None), 'row_desk_signal3': ('desk', False, 3),
        'row_desk_signal2': ('desk', False, 2), 'row_desk_signal1': ('desk', False, 1),
        'row_mobile_signal3': ('mobile', False, 3), 'row_mobile_signal2': ('mobile', False, 2),
        'row_mobile_signal1': ('mobile', False, 1), 'row_mobile': ('mobile', False, None),
        'row_mobile_busy': ('mobile', True, None), 'row_no_signal': ('desk', False, 0),
    }
    for name, (model, busy, signal) in rows.items():
        (out / (name + '.ico')).write_bytes(icon_file([(n, scanner_row(n, model, busy, signal)) for n in (32, 48)]))


if __name__ == '__main__':
    main()
