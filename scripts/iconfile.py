"""Writes .ico and .cur files from pictures drawn by the build's icon scripts.

A picture is (size, pixels): size is the side of a square or a (width, height)
pair, pixels[y][x] = (r, g, b, a) with the top row first. Each picture is
stored as one 32-bit image with its transparency mask.
"""
import struct


def dib(size, px):
    """The image data of one picture: header, 32-bit pixels and the mask."""
    w, h = size if isinstance(size, tuple) else (size, size)
    bmp = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b, a = px[y][x]
            bmp += bytes((b, g, r, a))
    row_bytes = ((w + 31) // 32) * 4
    for y in reversed(range(h)):
        bits = bytearray(row_bytes)
        for x in range(w):
            if px[y][x][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        bmp += bytes(bits)
    return bmp


def icon_file(images, cursor_hotspot=None):
    """An icon file of the pictures, or a cursor file with the given hot spot."""
    kind = 2 if cursor_hotspot else 1
    header = struct.pack('<HHH', 0, kind, len(images))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for size, px in images:
        w, h = size if isinstance(size, tuple) else (size, size)
        bmp = dib(size, px)
        dw, dh = (w if w < 256 else 0), (h if h < 256 else 0)
        if cursor_hotspot:
            hx, hy = cursor_hotspot
            entries += struct.pack('<BBBBHHII', dw, dh, 0, 0, hx, hy, len(bmp), offset)
        else:
            entries += struct.pack('<BBBBHHII', dw, dh, 0, 0, 1, 32, len(bmp), offset)
        blobs += bmp
        offset += len(bmp)
    return header + entries + blobs
