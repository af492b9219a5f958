#!/usr/bin/env python3
"""Runs a Wine program that drives the scanner control library against the
scanner simulator in network namespaces of its own (scripts/netns.sh): the
computer at 198.18.0.1, the simulated scanners at 198.18.0.2 and up, the
simulator answering broadcasts.

Before the program starts, QorVtCtlNet.ini is written beside the library
(the program's folder) with the settings given by --ini KEY=VALUE, and
removed afterwards.

usage: scanctl_netns_driver.py --template PREFIX --program EXE [--scanners N]
                               [--config JSON] [--ini KEY=VALUE ...] [-- program arguments]
Exit code: the program's; 77 when namespaces cannot be made here.
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from sim_netns import SimulatorNamespaces, library_settings, run_or_skip  # noqa: E402


def default_config(count):
    scanners = []
    for i in range(count):
        scanners.append({"ip": "198.18.0.%d" % (i + 2), "name": "Scanner %02d" % i,
                         "mac": "02:00:5e:00:01:%02x" % (i + 2),
                         "model": "Veltrano Ro310" if i == 0 else "Veltrano Ro740"})
    # The library always reserves with a password.
    return {"broadcast": True, "scanners": scanners, "tcp": {"password": "secret"}}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--scanners", type=int, default=2)
    ap.add_argument("--config", help="JSON text of the simulator's configuration")
    ap.add_argument("--ini", action="append", default=[])
    ap.add_argument("rest", nargs="*")
    args = ap.parse_args()

    cfg = json.loads(args.config) if args.config else default_config(args.scanners)
    def body():
        with SimulatorNamespaces("qsc", cfg, args.template) as ns:
            return ns.run_wine(args.program, args.rest, {
                "QOR_SIM_HOST": ns.control_ip,
                "QOR_SIM_SCANNERS": str(len(cfg["scanners"])),
            })
    with library_settings(args.program, args.ini):
        return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
