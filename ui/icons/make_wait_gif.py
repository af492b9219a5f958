#!/usr/bin/env python3
"""Draws the wait picture of the progress dialogs and writes it as a GIF.

Usage: make_wait_gif.py OUTPUT.gif [FRAMES]
A ring of twelve dots whose dark dot moves one place per frame (12 frames by
default). Pure red (255, 0, 0) is the background that the dialogs leave out
when they draw the picture.
"""
import math
import struct
import sys
from pathlib import Path

SIZE = 32
PALETTE = [(255, 0, 0), (200, 205, 215), (120, 135, 160), (20, 70, 150)]


def frame(index, count):
    px = [[0] * SIZE for _ in range(SIZE)]
    for dot in range(12):
        angle = 2 * math.pi * dot / 12 - math.pi / 2
        cx = SIZE / 2 + 11 * math.cos(angle)
        cy = SIZE / 2 + 11 * math.sin(angle)
        lag = (index * 12 // max(count, 1) - dot) % 12
        colour = 3 if lag == 0 else 2 if lag in (1, 2) else 1
        for y in range(SIZE):
            for x in range(SIZE):
                if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 2.6:
                    px[y][x] = colour
    return px


def lzw(indices, min_code_size):
    """GIF's variable-length LZW of a list of colour indices."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    width = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear, width)
    current = ()
    for value in indices:
        candidate = current + (value,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = (value,)
    if current:
        emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif(frames):
    out = bytearray(b'GIF89a')
    out += struct.pack('<HHBBB', SIZE, SIZE, 0xF1, 0, 0)   # global table of 4 colours
    for r, g, b in PALETTE:
        out += bytes((r, g, b))
    if len(frames) > 1:
        out += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'
    for px in frames:
        out += b'\x21\xF9\x04' + struct.pack('<BHBB', 0, 8, 0, 0)
        out += b'\x2C' + struct.pack('<HHHHB', 0, 0, SIZE, SIZE, 0)
        out.append(2)
        out += sub_blocks(lzw([v for row in px for v in row], 2))
    out += b'\x3B'
    return bytes(out)


def main():
    out = Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(gif([frame(i, count) for i in range(count)]))


if __name__ == '__main__':
    main()
