#!/usr/bin/env python3
"""Runs a Wine scan program against the scanner simulator in network
namespaces of its own (scripts/netns.sh): the computer at 198.18.0.1, the
mobile model Ro310 at 198.18.0.2 and the desktop model Ro740 at 198.18.0.3.

Before the program starts, the paper stacks are made (sim/paper/make_paper.py)
into a scratch folder, and a small volume (tmpfs of 256 KB) is mounted for
the full-disk case when this machine allows it. The environment tells the
program where everything is:

  QOR_SIM_HOST, QOR_SIM_SECOND_HOST, QOR_SIM_CONTROL_PORT  the simulator
  QOR_SCAN_PAPER      host folder of the paper stacks (one sub-folder each,
                      with stack.json)
  QOR_SCAN_SCRATCH    host folder the program may write into
  QOR_SCAN_SMALL_DISK host folder on the small volume (absent when none)

usage: scan_netns_driver.py <wine template> <program.exe> [program arguments...]
Exit code: the program's; 77 when namespaces cannot be made here.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "sim", "paper"))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import make_paper  # noqa: E402
from sim_netns import SimulatorNamespaces, run_or_skip  # noqa: E402

MOBILE_IP = "198.18.0.2"
DESKTOP_IP = "198.18.0.3"

# name: (kind, sheets, duplex, blank backs, size)
STACKS = {
    "color_simplex": ("color", 3, False, (), (320, 440)),
    "color_duplex": ("color", 3, True, (), (320, 440)),
    "color_blank_back": ("color", 2, True, (2,), (320, 440)),
    "gray_simplex": ("gray", 2, False, (), (240, 320)),
    "bw_duplex": ("bw", 2, True, (), (640, 880)),
}


def make_stacks(folder):
    for name, (kind, sheets, duplex, blank, size) in STACKS.items():
        make_paper.make_stack(os.path.join(folder, name), kind=kind, sheets=sheets, duplex=duplex,
                              blank_back=blank, size=size)


def mount_small_disk(folder):
    os.makedirs(folder, exist_ok=True)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", folder],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    template, exe, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    config = {"broadcast": False, "scanners": [{"ip": MOBILE_IP, "model": "Veltrano Ro310"},
                                               {"ip": DESKTOP_IP, "model": "Veltrano Ro740"}],
              "tcp": [{"product": "Ro310", "device_text": "Veltrano Ro310"},
                      {"product": "Ro740", "device_text": "Veltrano Ro740"}]}

    def body():
        with SimulatorNamespaces("qscn", config, template, tmp_prefix="qor-scan-") as ns:
            paper = os.path.join(ns.tmp, "paper")
            scratch = os.path.join(ns.tmp, "scratch")
            small = os.path.join(ns.tmp, "small")
            os.makedirs(scratch)
            make_stacks(paper)
            mounted = mount_small_disk(small)
            try:
                env = {
                    "TZ": "Asia/Tokyo",
                    "QOR_SIM_HOST": MOBILE_IP,
                    "QOR_SIM_SECOND_HOST": DESKTOP_IP,
                    "QOR_SCAN_PAPER": paper,
                    "QOR_SCAN_SCRATCH": scratch,
                }
                if mounted:
                    env["QOR_SCAN_SMALL_DISK"] = small
                return ns.run_wine(exe, args, env)
            finally:
                if mounted:
                    subprocess.run(["umount", small])
    return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
