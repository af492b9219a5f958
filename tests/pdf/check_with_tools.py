#!/usr/bin/env python3
"""Checks the writer's and the editor's files with outside programs:
qpdf --check, pdfinfo, pdfimages (image data byte for byte) and pdftoppm
(a bilevel page's pixels against its source TIFF). The test images are made
here with ImageMagick and libtiff's tools."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

WINE = os.environ.get("QOR_WINE", "/usr/lib/wine/wine64")
TOOL = os.path.join(os.environ["QOR_BIN_DIR"], "pdf_tool.exe")
CREATOR = "Qor Veltrano Connect Application V1.0L30 for Windows #VS-A1"
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def run(*args, ok=True):
    p = subprocess.run(list(args), capture_output=True, text=True, errors="replace")
    if ok and p.returncode != 0:
        print("command failed:", args, p.stdout, p.stderr)
    return p


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def tool(*args, env=None):
    p = subprocess.run([WINE, TOOL] + list(args), capture_output=True, text=True, errors="replace",
                       env=dict(os.environ, **(env or {})))
    return p.returncode, p.stdout


def qpdf_ok(pdf):
    p = run("qpdf", "--check", pdf, ok=False)
    return p.returncode == 0 and "No syntax or stream encoding errors" in p.stdout


def pdfinfo_pages(pdf, last):
    out = run("pdfinfo", "-f", "1", "-l", str(last), pdf).stdout
    sizes = re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts", out)
    rots = re.findall(r"Page\s+\d+ rot:\s+(\d+)", out)
    pages = int(re.search(r"Pages:\s+(\d+)", out).group(1))
    return pages, [(float(w), float(h)) for w, h in sizes], [int(r) for r in rots]


def tiff_strip(path):
    data = open(path, "rb").read()
    assert data[:4] == b"II*\0"
    ifd = struct.unpack_from("<I", data, 4)[0]
    tags = {}
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        tag, typ, count, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        if typ == 3:
            value &= 0xFFFF
        tags[tag] = value
    return data[tags[273]:tags[273] + tags[279]]


def pbm_bits(path):
    data = open(path, "rb").read()
    m = re.match(rb"P4\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():]


def pixel_mismatch(a, b, shifts=(0,)):
    """Share of differing pixels at the best of the given row and column
    shifts (a renderer may place an image one pixel off)."""
    wa, ha, da = pbm_bits(a)
    wb, hb, db = pbm_bits(b)
    if (wa, ha) != (wb, hb):
        return None
    row = (wa + 7) // 8
    mask = (1 << wa) - 1
    ra = [int.from_bytes(da[y * row:(y + 1) * row], "big") >> (row * 8 - wa) for y in range(ha)]
    rb = [int.from_bytes(db[y * row:(y + 1) * row], "big") >> (row * 8 - wa) for y in range(ha)]
    best = None
    for dy in shifts:
        for dx in shifts:
            diff = 0
            for y in range(ha):
                yb = y + dy
                other = rb[yb] if 0 <= yb < ha else 0
                other = (other << dx if dx >= 0 else other >> -dx) & mask
                diff += bin(ra[y] ^ other).count("1")
            best = diff if best is None else min(best, diff)
    return best / float(wa * ha)


def main():
    work = tempfile.mkdtemp(prefix="qorpdf_tools_")
    # A save folder whose name is outside any one code page.
    out = os.path.join(work, "スキャン Über")
    os.makedirs(out)
    try:
        os.chdir(work)
        im = lambda *a: run("convert", *a)
        im("-size", "320x240", "gradient:red-blue", "-density", "150", "-units", "PixelsPerInch", "-quality", "85",
           "colour.jpg")
        im("-size", "200x300", "gradient:", "-type", "Grayscale", "-density", "100", "-units", "PixelsPerInch",
           "grey.jpg")
        im("-size", "320x240", "gradient:green-yellow", "-interlace", "JPEG", "progressive.jpg")
        im("-size", "1700x2200", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 800,600",
           "-draw", "circle 1000,1200 1200,1400", "-draw", "line 0,2199 1699,0", "-draw", "rectangle 1200,200 1230,1000",
           "-draw", "polygon 300,1800 700,2100 100,2150", "-threshold", "50%", "-monochrome", "-density", "200",
           "-units", "PixelsPerInch", "-compress", "Group4", "-define", "tiff:rows-per-strip=2200",
           "-define", "tiff:endian=lsb", "g4.tif")
        im("-size", "300x200", "pattern:checkerboard", "-monochrome", "-density", "118", "-units",
           "PixelsPerCentimeter", "-compress", "Group4", "-define", "tiff:endian=lsb", "small.tif")
        run("tiffcp", "-c", "g4", "-f", "lsb2msb", "g4.tif", "fill2.tif")
        run("tiffcp", "-c", "g4", "-r", "100", "g4.tif", "strips.tif")
        data = open("g4.tif", "rb").read()
        open("damaged.tif", "wb").write(data[:len(data) // 3] + data[-400:])  # strip runs past the end
        check("Group 4" in run("tiffinfo", "g4.tif").stdout and "Rows/Strip: 2200" in run("tiffinfo", "g4.tif").stdout,
              "fixture: single-strip Group 4 TIFF")
        run("convert", "g4.tif", "source.pbm")

        # --- a three-page document
        doc = os.path.join(out, "doc.pdf")
        rc, text = tool("write", win(doc), CREATOR, win("colour.jpg"), win("grey.jpg"), win("g4.tif"))
        check(rc == 0, "write colour, grey and bilevel pages: " + text.replace("\n", " "))
        check(qpdf_ok(doc), "qpdf --check on the written document")
        pages, sizes, rots = pdfinfo_pages(doc, 3)
        check(pages == 3, "pdfinfo: 3 pages")
        check(sizes == [(153.6, 115.2), (144.0, 216.0), (612.0, 792.0)], "pdfinfo: page sizes %s" % sizes)
        check(rots == [0, 0, 0], "pdfinfo: no rotation")
        shutil.rmtree("img", ignore_errors=True)
        os.makedirs("img")
        run("pdfimages", "-all", doc, "img/p")
        files = sorted(os.listdir("img"))
        check(open("img/p-000.jpg", "rb").read() == open("colour.jpg", "rb").read(), "pdfimages: colour JPEG unchanged")
        check(open("img/p-001.jpg", "rb").read() == open("grey.jpg", "rb").read(), "pdfimages: grey JPEG unchanged")
        ccitt = [f for f in files if f.endswith(".ccitt")]
        check(ccitt and open("img/" + ccitt[0], "rb").read() == tiff_strip("g4.tif"),
              "pdfimages: Group 4 strip unchanged (%s)" % files)
        run("pdftoppm", "-r", "200", "-f", "3", "-l", "3", "-mono", doc, "render")
        rendered = [f for f in os.listdir(".") if f.startswith("render") and f.endswith(".pbm")]
        diff = pixel_mismatch(rendered[0], "source.pbm", (-1, 0, 1)) if rendered else None
        check(diff is not None and diff < 0.005, "pdftoppm: bilevel page matches its TIFF (mismatch %s)" % diff)

        # --- extraction
        rc, text = tool("extract", win(doc), "1", win("x1.jpg"))
        check(rc == 0 and "kind 0 rotation 0" in text and open("x1.jpg", "rb").read() == open("colour.jpg", "rb").read(),
              "extract: JPEG page unchanged")
        rc, text = tool("extract", win(doc), "3", win("x3.tif"))
        check(rc == 0 and "kind 1" in text, "extract: bilevel page as TIFF")
        info = run("tiffinfo", "x3.tif", ok=False)
        check(info.returncode == 0 and "Resolution: 200, 200 pixels/inch" in info.stdout, "tiffinfo reads the extracted TIFF")
        run("convert", "x3.tif", "x3.pbm")
        check(pixel_mismatch("x3.pbm", "source.pbm") == 0.0, "extracted TIFF has the source's pixels")

        # --- edits
        rc, text = tool("edit", win(doc), "d2", "r1:90", "r3:180", "r3:90")
        check(rc == 0, "edit: delete page 2, rotate pages 1 and 3: " + text.replace("\n", " "))
        check(qpdf_ok(doc), "qpdf --check on the edited document")
        pages, sizes, rots = pdfinfo_pages(doc, 2)
        check(pages == 2 and rots == [90, 270], "pdfinfo after edit: 2 pages, rotations %s" % rots)
        shutil.rmtree("img")
        os.makedirs("img")
        run("pdfimages", "-all", doc, "img/e")
        check(open("img/e-000.jpg", "rb").read() == open("colour.jpg", "rb").read(), "pdfimages after edit: JPEG unchanged")
        rc, text = tool("edit", win(doc), "r1:270", "d1")
        check(rc == 0 and qpdf_ok(doc), "second edit and save of the same file")
        pages, sizes, rots = pdfinfo_pages(doc, 1)
        check(pages == 1 and rots == [270], "pdfinfo after second edit: 1 page, rotation %s" % rots)
        rc, text = tool("edit", win(doc), "d1", env={"QORPDFEditor_Log": "1"})
        check("d1 -1" in text and qpdf_ok(doc), "the last page is not deleted")
        check(re.search(r"\d\d:\d\d:\d\d  \d+  QORPDFEditor Log QORPDFPageDelete: Fail to param\.\n", text) is not None,
              "editor log on standard output when switched on without a path")
        check(not os.path.exists(doc + "temp.pdf"), "no temporary file left")

        # --- refusals with real files
        rc, text = tool("write", win(os.path.join(out, "r.pdf")), CREATOR, win("progressive.jpg"), win("damaged.tif"),
                        win("fill2.tif"), win("strips.tif"), win("small.tif"))
        check(text.split() == ["add", "-14", "add", "-14", "add", "-14", "add", "-14", "add", "0", "close", "0"],
              "progressive JPEG, damaged, reversed and multi-strip TIFFs refused: " + text.replace("\n", " "))
        check(qpdf_ok(os.path.join(out, "r.pdf")), "document with the one good page passes qpdf --check")
        pages, sizes, _ = pdfinfo_pages(os.path.join(out, "r.pdf"), 1)
        # 118 dots per centimetre: 299.72 dots per inch.
        check(pages == 1 and abs(sizes[0][0] - 300 * 72 / 299.72) < 0.01 and abs(sizes[0][1] - 200 * 72 / 299.72) < 0.01,
              "centimetre resolution gives the page size %s" % sizes)

        # --- the largest document
        big = os.path.join(out, "big.pdf")
        rc, text = tool("write", win(big), CREATOR, "@2000=" + win("small.tif"))
        check(rc == 0 and text.count("add 0") == 2000, "write 2000 pages")
        check(qpdf_ok(big), "qpdf --check on 2000 pages")
        check(pdfinfo_pages(big, 1)[0] == 2000, "pdfinfo: 2000 pages")
        check(tool("count", win(big))[1].strip() == "count 2000", "page count of 2000 pages")
        rc, text = tool("edit", win(big), "d1000", "r2000:90")
        check(rc == 0 and qpdf_ok(big) and tool("count", win(big))[1].strip() == "count 1999", "edit of 2000 pages")

        # --- other programs' files are not ours
        shutil.copy("colour.jpg", "c.jpg")
        run("qpdf", "--object-streams=generate", os.path.join(out, "r.pdf"), "objstm.pdf")
        run("qpdf", "--linearize", os.path.join(out, "r.pdf"), "linear.pdf")
        run("convert", "colour.jpg", "im.pdf")
        for f in ("objstm.pdf", "linear.pdf", "im.pdf"):
            e = tool("editable", win(f))[1].strip()
            c = tool("count", win(f))[1].strip()
            rc, text = tool("edit", win(f), "r1:90")
            check(e == "editable -11" and c == "count 0" and "open -11" in text, "foreign file %s refused" % f)
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
