#!/usr/bin/env python3
"""Runs the main program as a process against the scanner simulator in
network namespaces of its own (scripts/netns.sh): the computer at
198.18.0.1, the simulated desktop scanner at 198.18.0.2, the file database
in a scratch folder (QORNELODB_APPDATA).

Once per format (PDF, single JPEG files, a JPEG folder) and once more for a
PDF scan with a multi-feed answered "do not keep" and Continue: the seeding aid
stores the settings, the scanner's history row and two documents; the test
program starts the main program, presses the scanner's button on the
simulator and checks the documents, their rows and the list; the files it
names are then checked here (qpdf --check and pdfinfo, identify).

usage: mainroad_netns_driver.py --template PREFIX --bin FOLDER
Exit code: the test program's first failure or 1 for a bad file; 77 when
namespaces cannot be made here.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from sim_netns import SimulatorNamespaces, run_or_skip, win_path  # noqa: E402

MAC = "02:00:5e:00:01:02"
CONFIG = {
    "broadcast": True,
    "scanners": [{"ip": "198.18.0.2", "name": "Desk 01", "mac": MAC, "model": "Veltrano Ro740"}],
    "tcp": [{"product": "Ro740", "device_text": "Veltrano Ro740"}],
}
SEEDED = 2
# name: (the aid's format, multi-feed detection, widths of the sheets in the
# new document); the test program's sheets are 320, 360 and 400 pixels wide.
FORMATS = {"pdf": ("pdf", 0, [320, 360, 400]), "jpeg": ("jpeg", 0, [320, 360, 400]),
           "folder": ("folder", 0, [320, 360, 400]), "multifeed": ("pdf", 1, [320, 400])}


def unix_path(path):
    return path[2:].replace("\\", "/") if path[:2].upper() == "Z:" else path


def check_pdf(path, widths):
    """The PDF is sound and has one page per sheet width (the sheets are 440
    pixels high), in that order."""
    pages = len(widths)
    qpdf = subprocess.run(["qpdf", "--check", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if qpdf.returncode != 0:
        print("qpdf --check %s failed:\n%s" % (path, qpdf.stdout))
        return False
    info = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    if not m or int(m.group(1)) != pages:
        print("pdfinfo %s: expected %d pages:\n%s" % (path, pages, info))
        return False
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", str(pages), path], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True).stdout
    ratios = [float(w) / float(h) for w, h in re.findall(r"^Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+)", info, re.M)]
    if len(ratios) != pages or any(abs(r - w / 440.0) > 0.02 for r, w in zip(ratios, widths)):
        print("pdfinfo %s: page shapes %s, expected the sheets %s x 440:\n%s" % (path, ratios, widths, info))
        return False
    print("%s: qpdf --check passed, %d pages of the sheets %s x 440" % (path, pages, widths))
    return True


def check_jpegs(paths, count):
    if len(paths) != count:
        print("expected %d JPEG pages, found %d: %s" % (count, len(paths), paths))
        return False
    for p in paths:
        r = subprocess.run(["identify", "-format", "%m", p], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0 or r.stdout.strip() != "JPEG":
            print("identify %s: %s" % (p, r.stdout))
            return False
    print("%d JPEG pages read back: %s" % (count, ", ".join(os.path.basename(p) for p in paths)))
    return True


def check_files(fmt, widths, paths):
    if fmt == "pdf":
        return len(paths) == 1 and check_pdf(paths[0], widths)
    if fmt == "jpeg":
        return check_jpegs(paths, len(widths))
    return len(paths) == 1 and check_jpegs(sorted(glob.glob(os.path.join(paths[0], "*.jpg"))), len(widths))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--bin", required=True)
    args = ap.parse_args()

    def body():
        with SimulatorNamespaces("qmrd", CONFIG, args.template, tmp_prefix="qor-mainroad-") as ns:
            appdata = os.path.join(ns.tmp, "appdata")
            os.makedirs(appdata)
            for case, (fmt, multifeed, widths) in FORMATS.items():
                save = os.path.join(ns.tmp, "save-" + case)
                thumbs = os.path.join(ns.tmp, "thumbs-" + case)
                result = os.path.join(ns.tmp, "result-%s.txt" % case)
                env = {
                    "QOR_SIM_HOST": ns.control_ip,
                    "QORNELODB_APPDATA": win_path(appdata),
                    "QOR_MAINROAD_PROGRAM": win_path(os.path.join(args.bin, "QorVtConnectApplication.exe")),
                    "QOR_MAINROAD_FORMAT": case,
                    "QOR_MAINROAD_SEEDED": str(SEEDED),
                    "QOR_MAINROAD_RESULT": win_path(result),
                }
                print("--- %s" % case, flush=True)
                rc = ns.run_wine(os.path.join(args.bin, "mainroad_seed.exe"),
                                 ["--save", win_path(save), "--thumbs", win_path(thumbs),
                                  "--mac", MAC.replace(":", "-"), "--ip", CONFIG["scanners"][0]["ip"],
                                  "--password", "secret", "--documents", str(SEEDED), "--format", fmt,
                                  "--multifeed", str(multifeed)], env)
                if rc != 0:
                    print("the seeding aid failed (%d)" % rc)
                    return rc
                rc = ns.run_wine(os.path.join(args.bin, "mainroad_sim_test.exe"), [], env)
                if rc != 0:
                    return rc
                with open(result, encoding="utf-8") as f:
                    paths = [unix_path(line.strip()) for line in f if line.strip()]
                if not check_files(fmt, widths, paths):
                    return 1
            return 0
    return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
