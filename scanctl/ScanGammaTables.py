#!/usr/bin/env python3
"""Writes the two tone tables that the scan service sends to the scanner for
bleed-through reduction: "RBT200.gmm" (colour, grey and automatic colour)
and "RBT230.gmm" (black and white), 256 bytes each, into OUTDIR.

These are our own tables, computed from one documented curve; no table of
another product is copied. The curve lifts light tones to paper white so that
what shows through from the back side of thin paper disappears, and keeps
the dark tones (text, lines) as they are:

    out(i) = round(255 * (i / knee) ** (1 / gamma))   for i < knee
    out(i) = 255                                      for i >= knee

    table        knee   gamma   used for
    RBT200.gmm   216    1.15    colour, grey, automatic colour
    RBT230.gmm   192    1.30    black and white (a stronger lift: the
                                threshold then drops the show-through)

The tables are monotonic, out(0) = 0 and out(255) = 255.

usage: ScanGammaTables.py OUTDIR
"""
import os
import sys

TABLES = {
    "RBT200.gmm": (216, 1.15),
    "RBT230.gmm": (192, 1.30),
}


def table(knee, gamma):
    out = bytearray(256)
    for i in range(256):
        if i >= knee:
            out[i] = 255
        else:
            out[i] = min(255, int(round(255.0 * (i / float(knee)) ** (1.0 / gamma))))
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, (knee, gamma) in TABLES.items():
        data = table(knee, gamma)
        path = os.path.join(outdir, name)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
