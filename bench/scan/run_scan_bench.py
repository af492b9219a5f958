#!/usr/bin/env python3
"""Scan benchmark: a duplex colour scan of about 1 MB pages from the
simulated desktop scanner through the scan service, beside the same bytes
moved by a plain socket copy on the same namespace link, in the same run.
Prints pages per second, MB per second, CPU time and peak memory of the
receiving process. Nothing is asserted.

usage: run_scan_bench.py [--sheets N] [--build DIR]   (default 50 sheets = 100 pages; DIR = build)
Needs root (network namespaces) and a built tree (scripts/build.sh).
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "sim", "paper"))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import make_paper  # noqa: E402
from sim_netns import SimulatorNamespaces, run_or_skip  # noqa: E402

MOBILE_IP, DESKTOP_IP = "198.18.0.2", "198.18.0.3"
BLAST_PORT = 50901


def wine_template():
    out = subprocess.run(["bash", os.path.join(REPO, "scripts", "wine-prefix.sh")], stdout=subprocess.PIPE,
                         text=True, check=True).stdout.strip().splitlines()
    return out[-1]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sheets", type=int, default=50)
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    a = ap.parse_args()
    exe = os.path.join(a.build, "bin", "scan_bench.exe")
    if not os.path.exists(exe):
        print("build first: %s is missing" % exe)
        return 1
    template = wine_template()
    config = {"broadcast": False, "scanners": [{"ip": MOBILE_IP, "model": "Veltrano Ro310"},
                                               {"ip": DESKTOP_IP, "model": "Veltrano Ro740"}],
              "tcp": [{"product": "Ro310"}, {"product": "Ro740", "device_text": "Veltrano Ro740"}]}

    def body():
        with SimulatorNamespaces("qbsc", config, template, tmp_prefix="qor-scanbench-") as ns:
            paper = os.path.join(ns.tmp, "paper")
            scratch = os.path.join(ns.tmp, "scratch")
            os.makedirs(scratch)
            print("making the paper (4 noisy colour pages of 1700 x 2200 pixels) ...", flush=True)
            make_paper.make_stack(os.path.join(paper, "bench"), kind="color", sheets=2, duplex=True,
                                  size=(1700, 2200), quality=90, noise=True)
            ns.start_peer([sys.executable, os.path.join(HERE, "plain_copy_server.py"), DESKTOP_IP, str(BLAST_PORT),
                           os.path.join(paper, "bench", "stack.json")])
            return ns.run_wine(exe, [str(a.sheets)], {
                "QOR_SIM_HOST": MOBILE_IP, "QOR_SIM_SECOND_HOST": DESKTOP_IP,
                "QOR_BENCH_BLAST_PORT": str(BLAST_PORT),
                "QOR_SCAN_PAPER": paper, "QOR_BENCH_STACK_NAME": "bench", "QOR_SCAN_SCRATCH": scratch,
            })
    return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
