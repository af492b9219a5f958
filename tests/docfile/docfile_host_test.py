#!/usr/bin/env python3
"""Host-side checks of the document file library: whole PDF scans checked by
qpdf and pdfinfo, preview page images measured by identify, lossless
rotation compared with jpegtran, a CMYK photo's thumbnail compared with
ImageMagick's reading of it, and the DLL's export table by ordinal."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ["QOR_BIN_DIR"]
PREFIX = os.environ["WINEPREFIX"]
WINE = "/usr/lib/wine/wine64"
TOOL = os.path.join(BIN, "docfile_tool.exe")

EXPORTS = {
    1: "CreateNeloFile", 2: "GetFiles", 3: "EditFile", 4: "DeleteNeloFile", 5: "RenameFiles",
    6: "GetFileForPreview", 7: "QORPDFOpen", 8: "QORPDFPageDelete", 9: "QORPDFPageRotate",
    10: "QORPDFSave", 11: "FreeDocument", 12: "CheckIsEditable", 13: "GetProcessingPageNo",
    14: "QORPDFGetImageFileData", 15: "UndoDeleteFile", 16: "DeleteAllAutoDeleteData",
    17: "CreateThumbnailForPreview", 18: "GetPDFPageNo", 19: "CreateThumbnail", 20: "IsEditable",
    21: "GetThumbnailName", 22: "QORPDFGetPageCount", 23: "CheckJPEGIsEditable",
    24: "CreateDefualtThumbnail", 25: "BeginNeloFileBatch", 26: "EndNeloFileBatch",
}


def win(path):
    return "Z:" + path.replace("/", "\\")


def unix(path):
    if path[:2].upper() == "Z:":
        return path[2:].replace("\\", "/")
    if path[:2].upper() == "C:":
        return os.path.join(PREFIX, "drive_c", path[3:].replace("\\", "/"))
    raise ValueError(path)


def run_tool(*args):
    env = dict(os.environ)
    out = subprocess.run([WINE, TOOL] + list(args), capture_output=True, text=True, env=env,
                         timeout=300)
    values = {}
    for line in out.stdout.splitlines():
        if "=" in line:
            k, v = line.strip().split("=", 1)
            values[k] = v
    return out.returncode, values


def convert(*args):
    subprocess.run(["convert"] + list(args), check=True, capture_output=True)


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                         text=True).stdout
    w, h = out.split()
    return int(w), int(h)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def with_maker_text(jpeg_bytes):
    """Puts an APP1 segment with the maker text right after the JFIF segment."""
    assert jpeg_bytes[2:4] == b"\xff\xe0"
    app0_end = 4 + int.from_bytes(jpeg_bytes[4:6], "big")
    text = b"Qor Veltrano Ro740"
    seg = b"\xff\xe1" + (len(text) + 2).to_bytes(2, "big") + text
    return jpeg_bytes[:app0_end] + seg + jpeg_bytes[app0_end:]


class DocFileHostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        home = os.path.join(os.path.dirname(BIN), "testhome")
        os.makedirs(home, exist_ok=True)
        cls.dir = tempfile.mkdtemp(prefix="docfile_host_", dir=home)
        d = cls.dir
        # A colour page (150 dpi A4) and a bilevel Group 4 page (300 dpi A4, one strip).
        convert("-size", "1240x1754", "gradient:red-blue", "-fill", "yellow", "-draw",
                "circle 600,800 600,300", "-density", "150", "-units", "PixelsPerInch",
                "-quality", "85", os.path.join(d, "colour.jpg"))
        convert("-size", "2480x3508", "xc:white", "-fill", "black", "-draw",
                "rectangle 200,200 1400,900", "-density", "300", "-units", "PixelsPerInch",
                "-monochrome", "-compress", "Group4", "-define", "tiff:rows-per-strip=3508",
                "-define", "tiff:endian=lsb", os.path.join(d, "bilevel.tiff"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_pdf_scan_with_colour_and_bilevel_pages(self):
        save = os.path.join(self.dir, "save")
        thumbs = os.path.join(self.dir, "thumbs")
        pages = [win(os.path.join(self.dir, n)) for n in ("colour.jpg", "bilevel.tiff", "colour.jpg")]
        rc, v = run_tool("scan", "pdf", win(save), "mixed", win(thumbs), "2", "0", *pages)
        self.assertEqual(0, rc, v)
        self.assertEqual("0", v["finish"])
        self.assertEqual(["0", "0", "0"], [v["page1"], v["page2"], v["page3"]])
        self.assertEqual("3", v["pages"])
        self.assertEqual("0", v["type"])
        pdf = unix(v["path"])
        self.assertEqual(os.path.join(save, "mixed.pdf"), pdf)
        check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
        self.assertEqual(0, check.returncode, check.stdout + check.stderr)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r"Pages:\s+3\b")
        self.assertIn("#Ro310", info)
        self.assertEqual(os.path.getsize(pdf), int(v["size"]))
        # Thumbnail of the first page by the scale rule: 1240 x 1754 into 160 x 160.
        self.assertEqual((113, 160), image_size(unix(v["thumb"])))
        # The scan's temporary page folder is gone.
        self.assertFalse(os.path.exists(unix(v["pagefolder"])))

        # Preview images: the colour page as it was, the bilevel page at half size.
        rc, p1 = run_tool("preview", v["path"], "1")
        self.assertEqual("1", p1["result"])
        self.assertEqual((1240, 1754), image_size(unix(p1["image"])))
        rc, p2 = run_tool("preview", v["path"], "2")
        self.assertEqual("1", p2["result"])
        self.assertTrue(p2["image"].lower().endswith("\\temppic\\2.jpg") or
                        re.search(r"\\tempPic\\\d+\.jpg$", p2["image"]), p2["image"])
        self.assertEqual((1240, 1754), image_size(unix(p2["image"])))
        rc, p2b = run_tool("preview", v["path"], "2")
        self.assertNotEqual(p2["image"], p2b["image"])
        rc, p9 = run_tool("preview", v["path"], "9")
        self.assertEqual("0", p9["result"])

    def test_bilevel_first_page_gives_the_thumbnail(self):
        save = os.path.join(self.dir, "save_bw")
        thumbs = os.path.join(self.dir, "thumbs_bw")
        rc, v = run_tool("scan", "pdf", win(save), "bw", win(thumbs), "1", "0",
                         win(os.path.join(self.dir, "bilevel.tiff")))
        self.assertEqual("0", v["finish"], v)
        self.assertEqual("1", v["pages"])
        check = subprocess.run(["qpdf", "--check", unix(v["path"])], capture_output=True, text=True)
        self.assertEqual(0, check.returncode, check.stdout)
        # 2480 x 3508 into 160 x 160.
        self.assertEqual((113, 160), image_size(unix(v["thumb"])))

    def test_second_pdf_takes_the_next_free_name(self):
        save = os.path.join(self.dir, "save2")
        thumbs = os.path.join(self.dir, "thumbs2")
        page = win(os.path.join(self.dir, "colour.jpg"))
        names = []
        for _ in range(3):
            rc, v = run_tool("scan", "pdf", win(save), "same", win(thumbs), "1", "0", page)
            self.assertEqual("0", v["finish"])
            names.append(os.path.basename(unix(v["path"])))
            info = subprocess.run(["pdfinfo", unix(v["path"])], capture_output=True, text=True,
                                  check=True).stdout
            self.assertIn("#Ro740", info)
        self.assertEqual(["same.pdf", "same_001.pdf", "same_002.pdf"], names)
        self.assertEqual(3, len(set(os.listdir(thumbs))))

    def test_lossless_rotation_matches_jpegtran(self):
        base = os.path.join(self.dir, "rot_base.jpg")
        # 1248 x 1760 at 4:2:0: whole 16 x 16 MCUs, so jpegtran -perfect accepts it.
        convert("-size", "1248x1760", "plasma:fractal", "-seed", "7", "-sampling-factor", "2x2",
                "-quality", "90", base)
        data = with_maker_text(read_bytes(base))
        for angle in (90, 180, 270):
            with self.subTest(angle=angle):
                ours = os.path.join(self.dir, "rot_%d.jpg" % angle)
                theirs = os.path.join(self.dir, "rot_%d_ref.jpg" % angle)
                write_bytes(ours, data)
                rc, v = run_tool("rotate", win(ours), str(angle))
                self.assertEqual("1", v["result"])
                ref = subprocess.run(["jpegtran", "-rotate", str(angle), "-perfect", "-copy", "all"],
                                     input=data, capture_output=True, check=True).stdout
                write_bytes(theirs, ref)
                a = subprocess.run(["djpeg", "-ppm", ours], capture_output=True, check=True).stdout
                b = subprocess.run(["djpeg", "-ppm", theirs], capture_output=True, check=True).stdout
                self.assertEqual(a, b)
                self.assertIn(b"Qor Veltrano", read_bytes(ours))
                rc, c = run_tool("check", win(ours))
                self.assertEqual("1", c["result"])

    def test_cmyk_thumbnail_matches_imagemagicks_reading(self):
        # A photo in CMYK as ImageMagick writes it (Adobe's inverted inks, as
        # YCCK): the library's thumbnail has the colours ImageMagick reads
        # in the file, scaled to the same size.
        photo = os.path.join(self.dir, "cmyk_photo.jpg")
        cmyk = os.path.join(self.dir, "cmyk.jpg")
        convert("-size", "1600x1000", "-seed", "11", "plasma:fractal", "-quality", "92", photo)
        convert(photo, "-colorspace", "CMYK", "-quality", "92", cmyk)
        space = subprocess.run(["identify", "-format", "%[colorspace]", cmyk], check=True,
                               capture_output=True, text=True).stdout
        self.assertEqual("CMYK", space)
        thumb = os.path.join(self.dir, "cmyk_thumb.jpg")
        rc, v = run_tool("thumbnail", win(cmyk), win(thumb), "160", "160")
        self.assertEqual("1", v.get("result"), v)
        self.assertEqual((160, 100), image_size(thumb))
        ref = os.path.join(self.dir, "cmyk_ref.png")
        convert(cmyk, "-colorspace", "sRGB", "-resize", "160x100!", ref)
        out = subprocess.run(["compare", "-metric", "RMSE", thumb, ref, "null:"], capture_output=True,
                             text=True)
        rmse = float(re.search(r"\(([0-9.e+-]+)\)", out.stderr).group(1))
        print("CMYK thumbnail against ImageMagick's reading: RMSE %.4f" % rmse)
        self.assertLess(rmse, 0.1)

    def test_pdf_that_cannot_be_finished_registers_nothing_and_keeps_the_pages(self):
        # The save folder on a tiny drive of its own: the third page no longer fits.
        full = os.path.join(self.dir, "fulldisk")
        os.makedirs(full, exist_ok=True)
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=900k", "tmpfs", full],
                               capture_output=True)
        if mount.returncode != 0:
            self.skipTest("no tmpfs mount here: " + mount.stderr.decode(errors="replace"))
        try:
            pages = []
            for n in range(3):
                page = os.path.join(self.dir, "big%d.jpg" % n)
                convert("-size", "1000x1000", "plasma:fractal", "-seed", str(n), "-quality", "97",
                        page)
                self.assertGreater(os.path.getsize(page), 320 * 1024)
                pages.append(win(page))
            rc, v = run_tool("scan", "pdf", win(full), "nospace", win(os.path.join(self.dir, "th3")),
                             "1", "0", *pages)
            self.assertEqual("3", v["finish"], v)
            self.assertIn("3", [v["page1"], v["page2"], v["page3"]])
            self.assertFalse(os.path.exists(os.path.join(full, "nospace.pdf")))
            kept = unix(v["pagefolder"])
            self.assertEqual(3, len(os.listdir(kept)))
            db = None
            for root, _, files in os.walk(os.path.join(os.path.dirname(BIN), "testhome",
                                                       "docfile_host_db")):
                for f in files:
                    if f.endswith(".sqldb"):
                        db = os.path.join(root, f)
            self.assertIsNotNone(db)
            rows = subprocess.run(["sqlite3", db,
                                   "SELECT COUNT(*) FROM TBL_FILEINFO WHERE FILE_NAME LIKE 'nospace%';"],
                                  capture_output=True, text=True, check=True).stdout.strip()
            self.assertEqual("0", rows)
            shutil.rmtree(kept, ignore_errors=True)
        finally:
            subprocess.run(["umount", full], capture_output=True)

    def test_export_table_matches_the_ordinals(self):
        dll = os.path.join(BIN, "QorNeloFile.dll")
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", dll], capture_output=True,
                             text=True, check=True).stdout
        base = int(re.search(r"Ordinal Base\s+(\d+)", out).group(1))
        section = out.split("[Ordinal/Name Pointer] Table", 1)[1]
        found = {}
        for line in section.splitlines()[1:]:
            m = re.match(r"\s*\[\s*(\d+)\]\s+(\w+)\s*$", line)
            if not m:
                break
            found[m.group(2)] = int(m.group(1)) + base
        self.assertEqual(EXPORTS, {o: n for n, o in found.items()})
        self.assertEqual(len(EXPORTS), len(found))

if __name__ == "__main__":
    unittest.main(verbosity=2)
