#!/usr/bin/env python3
"""Draws the updater's program icon (a white arrow into a tray on a green
tile) and writes it as an .ico file with 16, 32 and 48 pixel pictures.

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys


def ico(images):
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
        entries += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(bmp), offset)
        blobs += bmp
        offset += len(bmp)
    return header + entries + blobs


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
        f.write(ico([(n, picture(n)) for n in (16, 32, 48)]))


if __name__ == '__main__':
    main()
