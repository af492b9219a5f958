#!/usr/bin/env python3
"""Makes a paper stack for the scanner simulator: the page images a scanner
sends for each side of each sheet, and stack.json with the simulator's
"sheets" list that points at them.

  make_paper.py OUTDIR [--kind color|gray|bw] [--sheets N] [--duplex]
                [--blank-back K,...] [--size WxH] [--dpi D] [--quality Q]
                [--noise]

Pages are drawn here as PPM/PGM/PBM (a frame, bars and the page number as
blocks, so every page differs) and encoded by Debian's ImageMagick:

- colour and grey pages: baseline JFIF JPEG with the resolution in the JFIF
  header (units dots per inch);
- black-and-white pages: little-endian ("II") TIFF, one strip, CCITT Group 4.

--blank-back lists sheets (from 1) whose back side is blank: the scanner
sends an empty side for them (its blank-page detection dropped it).
--noise fills the pages with fine grain so that a JPEG page of 1700x2200
pixels is about 1 MB (for the benchmark).

stack.json: {"sheets": [{"front_file": path, "back_file": path or absent,
"back": "" for a blank back}, ...], "pages": [every page file in scan order]}.
"""
import argparse
import json
import os
import random
import subprocess
import sys


def draw(width, height, page, kind, noise):
    """Raw pixel rows of one page: grey levels 0..255 (one per pixel) or RGB."""
    rnd = random.Random(page * 7919 + (1 if kind == "color" else 0))
    chans = 3 if kind == "color" else 1
    base = bytearray(b"\xf0" * (width * height * chans))

    def box(x0, y0, x1, y1, colour):
        x0, x1 = max(0, x0), min(width, x1)
        for y in range(max(0, y0), min(height, y1)):
            row = (y * width + x0) * chans
            base[row:row + (x1 - x0) * chans] = bytes(colour) * (x1 - x0)

    ink = (20, 40, 160) if chans == 3 else (20,)
    # Frame.
    t = max(2, width // 100)
    box(0, 0, width, t, ink)
    box(0, height - t, width, height, ink)
    box(0, 0, t, height, ink)
    box(width - t, 0, width, height, ink)
    # Text-like bars, different per page.
    line_h = max(4, height // 40)
    y = line_h * 4
    while y < height - line_h * 2:
        x = width // 12
        while x < width - width // 12:
            w = rnd.randint(width // 40, width // 8)
            shade = (rnd.randint(0, 90), rnd.randint(0, 90), rnd.randint(60, 200))[:chans]
            box(x, y, min(x + w, width - width // 12), y + line_h // 2, shade)
            x += w + width // 50
        y += line_h
    # Page number as blocks in the top left corner (binary, 10 bits).
    bw = max(3, width // 40)
    for bit in range(10):
        if page & (1 << bit):
            box(t * 2 + bit * bw * 2, t * 2, t * 2 + bit * bw * 2 + bw, t * 2 + bw * 2, ink)
    if noise:
        grain = bytes(rnd.getrandbits(8) for _ in range(65536))
        for i in range(len(base)):
            v = base[i] + (grain[(i * 7) & 0xFFFF] >> 3) - 16
            base[i] = 0 if v < 0 else 255 if v > 255 else v
    return bytes(base)


def write_netpbm(path, width, height, pixels, kind):
    with open(path, "wb") as f:
        if kind == "color":
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(pixels)
        elif kind == "gray":
            f.write(b"P5\n%d %d\n255\n" % (width, height))
            f.write(pixels)
        else:
            # Bilevel: 1 is black; rows padded to whole bytes.
            f.write(b"P4\n%d %d\n" % (width, height))
            row_bytes = (width + 7) // 8
            out = bytearray(row_bytes * height)
            for y in range(height):
                row = pixels[y * width:(y + 1) * width]
                for x, v in enumerate(row):
                    if v < 128:
                        out[y * row_bytes + x // 8] |= 0x80 >> (x & 7)
            f.write(out)


def encode(src, dst, kind, dpi, quality, height):
    density = ["-units", "PixelsPerInch", "-density", str(dpi)]
    if kind == "bw":
        cmd = ["convert", src] + density + ["-compress", "Group4", "-endian", "LSB",
                                            "-define", "tiff:rows-per-strip=%d" % height,
                                            "-define", "tiff:fill-order=msb", "TIFF:" + dst]
    else:
        cmd = ["convert", src] + density + ["-interlace", "none", "-quality", str(quality),
                                            "-sampling-factor", "2x2,1x1,1x1" if kind == "color" else "1x1",
                                            "JPEG:" + dst]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def check_file(path, kind):
    """The page really has the form the scanner sends."""
    with open(path, "rb") as f:
        head = f.read(20)
    if kind == "bw":
        if head[:4] != b"II*\0":
            raise SystemExit("%s: not a little-endian TIFF" % path)
    elif head[:2] != b"\xff\xd8" or head[6:11] != b"JFIF\0" or head[13] != 1:
        raise SystemExit("%s: not a JFIF JPEG with its density in dots per inch" % path)


def make_stack(outdir, kind="color", sheets=2, duplex=False, blank_back=(), size=(320, 440), dpi=200,
               quality=80, noise=False):
    os.makedirs(outdir, exist_ok=True)
    ext = ".tiff" if kind == "bw" else ".jpg"
    width, height = size
    stack = {"sheets": [], "pages": []}
    page = 0
    for sheet in range(1, sheets + 1):
        entry = {}
        for side in ("front", "back"):
            if side == "back" and not duplex:
                break
            if side == "back" and sheet in blank_back:
                entry["back"] = ""
                continue
            page += 1
            name = os.path.join(outdir, "page_%03d%s" % (page, ext))
            raw = os.path.join(outdir, "page_%03d.pnm" % page)
            write_netpbm(raw, width, height, draw(width, height, page, kind, noise), kind)
            encode(raw, name, kind, dpi, quality, height)
            os.unlink(raw)
            check_file(name, kind)
            entry[side + "_file"] = os.path.abspath(name)
            stack["pages"].append(os.path.abspath(name))
        stack["sheets"].append(entry)
    with open(os.path.join(outdir, "stack.json"), "w", encoding="utf-8") as f:
        json.dump(stack, f, indent=1)
    return stack


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir")
    ap.add_argument("--kind", choices=("color", "gray", "bw"), default="color")
    ap.add_argument("--sheets", type=int, default=2)
    ap.add_argument("--duplex", action="store_true")
    ap.add_argument("--blank-back", default="", help="comma-separated sheet numbers from 1")
    ap.add_argument("--size", default="320x440")
    ap.add_argument("--dpi", type=int, default=200)
    ap.add_argument("--quality", type=int, default=80)
    ap.add_argument("--noise", action="store_true")
    a = ap.parse_args()
    w, h = (int(v) for v in a.size.lower().split("x"))
    blank = {int(v) for v in a.blank_back.split(",") if v.strip()}
    stack = make_stack(a.outdir, a.kind, a.sheets, a.duplex, blank, (w, h), a.dpi, a.quality, a.noise)
    print(json.dumps({"pages": len(stack["pages"]), "stack": os.path.join(a.outdir, "stack.json")}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
