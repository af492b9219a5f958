#!/usr/bin/env python3
"""Runs the main program as a process against the scanner simulator in
network namespaces of its own (scripts/netns.sh): the computer at
198.18.0.1, the simulated desktop scanner at 198.18.0.2, the file database
in a scratch folder (QORNELODB_APPDATA).

The seeding aid stores the settings, the scanner's history row and two
documents; the test program starts the main program, presses the scanner's
button on the simulator and checks the document, its row and the list; the
PDF it names is then checked here (qpdf --check, pdfinfo).

usage: mainroad_netns_driver.py --template PREFIX --bin FOLDER
Exit code: the test program's or 1 for a bad PDF; 77 when namespaces
cannot be made here.
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from sim_netns import SimulatorNamespaces, run_or_skip  # noqa: E402

MAC = "02:00:5e:00:01:02"
CONFIG = {
    "broadcast": True,
    "scanners": [{"ip": "198.18.0.2", "name": "Desk 01", "mac": MAC, "model": "Veltrano Ro740"}],
    "tcp": [{"product": "Ro740", "device_text": "Veltrano Ro740"}],
}
SEEDED = 2
PAGES = 3


def win_path(path):
    return "Z:" + path.replace("/", "\\")


def unix_path(path):
    return path[2:].replace("\\", "/") if path[:2].upper() == "Z:" else path


def check_pdf(path):
    qpdf = subprocess.run(["qpdf", "--check", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if qpdf.returncode != 0:
        print("qpdf --check %s failed:\n%s" % (path, qpdf.stdout))
        return False
    info = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    if not m or int(m.group(1)) != PAGES:
        print("pdfinfo %s: expected %d pages:\n%s" % (path, PAGES, info))
        return False
    print("%s: qpdf --check passed, %d pages" % (path, PAGES))
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--bin", required=True)
    args = ap.parse_args()

    def body():
        with SimulatorNamespaces("qmrd", CONFIG, args.template, tmp_prefix="qor-mainroad-") as ns:
            appdata = os.path.join(ns.tmp, "appdata")
            save = os.path.join(ns.tmp, "save")
            thumbs = os.path.join(ns.tmp, "thumbs")
            result = os.path.join(ns.tmp, "result.txt")
            os.makedirs(appdata)
            env = {
                "QOR_SIM_HOST": ns.control_ip,
                "QORNELODB_APPDATA": win_path(appdata),
                "QOR_MAINROAD_PROGRAM": win_path(os.path.join(args.bin, "QorVtConnectApplication.exe")),
                "QOR_MAINROAD_SEEDED": str(SEEDED),
                "QOR_MAINROAD_RESULT": win_path(result),
            }
            rc = ns.run_wine(os.path.join(args.bin, "mainroad_seed.exe"),
                             ["--save", win_path(save), "--thumbs", win_path(thumbs), "--mac", MAC.replace(":", "-"),
                              "--ip", CONFIG["scanners"][0]["ip"], "--password", "secret",
                              "--documents", str(SEEDED)], env)
            if rc != 0:
                print("the seeding aid failed (%d)" % rc)
                return rc
            rc = ns.run_wine(os.path.join(args.bin, "mainroad_sim_test.exe"), [], env)
            if rc != 0:
                return rc
            with open(result, encoding="utf-8") as f:
                pdf = unix_path(f.read().strip())
            return 0 if check_pdf(pdf) else 1
    return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
