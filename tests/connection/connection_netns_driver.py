#!/usr/bin/env python3
"""Runs the connection test program against the scanner simulator in
network namespaces of its own (scripts/netns.sh): the computer at
198.18.0.1, three simulated scanners at 198.18.0.2 to .4 (the desktop model,
the mobile model, a second desktop model), with the file database in a
scratch folder (QORNELODB_APPDATA).

QorVtCtlNet.ini is written beside the library (the program's folder) with
the reservation key the test scrambles with, and removed afterwards.

The program runs twice: first every test but those named "*ReadOnly*", then,
with the database file made read-only, only those.

usage: connection_netns_driver.py --template PREFIX --program EXE
Exit code: the program's; 77 when namespaces cannot be made here.
"""

import argparse
import glob
import os
import stat
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from sim_netns import SimulatorNamespaces, library_settings, run_or_skip, win_path  # noqa: E402

INI = ["KeepAliveInterval=2", "ReservationKey=QRSTUVWXYZ012345", "ReservationAddend=3"]

CONFIG = {
    "broadcast": True,
    "scanners": [
        {"ip": "198.18.0.2", "name": "Desk 01", "mac": "02:00:5e:00:01:02", "model": "Veltrano Ro740"},
        {"ip": "198.18.0.3", "name": "Mobile 02", "mac": "02:00:5e:00:01:03", "model": "Veltrano Ro310"},
        {"ip": "198.18.0.4", "name": "Desk 03", "mac": "02:00:5e:00:01:04", "model": "Veltrano Ro740"},
    ],
    "tcp": [
        {"product": "Ro740", "device_text": "Veltrano Ro740"},
        {"product": "Ro310", "device_text": "Veltrano Ro310"},
        {"product": "Ro740", "device_text": "Veltrano Ro740"},
    ],
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--program", required=True)
    args = ap.parse_args()

    def body():
        with SimulatorNamespaces("qcon", CONFIG, args.template, tmp_prefix="qor-conn-") as ns:
            appdata = os.path.join(ns.tmp, "appdata")
            os.makedirs(appdata)
            env = {
                "QOR_SIM_HOST": ns.control_ip,
                "QOR_SIM_SCANNERS": str(len(CONFIG["scanners"])),
                "QORNELODB_APPDATA": win_path(appdata),
            }
            rc = ns.run_wine(args.program, ["--gtest_filter=-*ReadOnly*"], env)
            if rc != 0:
                return rc
            dbs = [p for p in glob.glob(os.path.join(appdata, "**", "*"), recursive=True)
                   if os.path.isfile(p) and not p.endswith(("-journal", ".log"))]
            for p in dbs:
                os.chmod(p, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
            return ns.run_wine(args.program, ["--gtest_filter=*ReadOnly*"], env)
    with library_settings(args.program, INI):
        return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
