#!/usr/bin/env python3
"""Runs the connection monitor's test program against the scanner simulator
in network namespaces of its own (scripts/netns.sh): the computer at
198.18.0.1, a simulated desktop scanner at 198.18.0.2 and a mobile one
(Ro310, on battery) at 198.18.0.3, with the file
database in a scratch folder (QORNELODB_APPDATA).

QorVtCtlNet.ini is written beside the library (the program's folder) with a
short keep-alive interval and the reservation key the test scrambles with,
and removed afterwards.

usage: monitor_netns_driver.py --template PREFIX --program EXE
Exit code: the program's; 77 when namespaces cannot be made here.
"""

import argparse
import os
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
    ],
    "tcp": [
        {"product": "Ro740", "device_text": "Veltrano Ro740"},
        {"product": "Ro310", "device_text": "Veltrano Ro310"},
    ],
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--program", required=True)
    args = ap.parse_args()

    def body():
        with SimulatorNamespaces("qmon", CONFIG, args.template, tmp_prefix="qor-mon-") as ns:
            appdata = os.path.join(ns.tmp, "appdata")
            os.makedirs(appdata)
            env = {"QOR_SIM_HOST": ns.control_ip, "QORNELODB_APPDATA": win_path(appdata)}
            return ns.run_wine(args.program, [], env)
    with library_settings(args.program, INI):
        return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
