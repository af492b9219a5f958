#!/usr/bin/env python3
"""Main road benchmark: a duplex colour scan of noisy 1700 x 2200 pages
(about 1 MB each) of 10 and of 20 sheets, from the simulated desktop
scanner's button to the document's item in the main program's list (the
program as a process, connected by itself), beside the scan service's
console driver (scan_demo.exe) on the same pages in the same run. Prints
both times, their ratio, the times from the scan's end to the saved and
registered PDF and to the list item (also per page) and the program's peak
memory per size. Nothing is asserted.

usage: run_mainroad_bench.py [--sheets N ...] [--build DIR]   (default 10 20; DIR = build)
Needs root (network namespaces) and a built tree (scripts/build.sh).
"""
import argparse
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "sim", "paper"))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import make_paper  # noqa: E402
from sim_netns import NETNS, SimulatorNamespaces, run_or_skip, win_path  # noqa: E402

MOBILE_IP, DESKTOP_IP = "198.18.0.2", "198.18.0.3"
DESKTOP_MAC = "02:00:5e:00:02:03"
CONFIG = {"broadcast": True,
          "scanners": [{"ip": MOBILE_IP, "mac": "02:00:5e:00:02:02", "model": "Veltrano Ro310"},
                       {"ip": DESKTOP_IP, "mac": DESKTOP_MAC, "model": "Veltrano Ro740"}],
          "tcp": [{"product": "Ro310"}, {"product": "Ro740", "device_text": "Veltrano Ro740"}]}


def wine_template():
    out = subprocess.run(["bash", os.path.join(REPO, "scripts", "wine-prefix.sh")], stdout=subprocess.PIPE,
                         text=True, check=True).stdout.strip().splitlines()
    return out[-1]


def run_wine(ns, exe, args, env_extra):
    """Runs a Wine program in the computer's namespace; (exit code, its output)."""
    env = dict(os.environ)
    env.update({"QOR_SIM_COMPUTER": "198.18.0.1", "QOR_SIM_CONTROL_PORT": "50700"})
    env.update(env_extra)
    p = subprocess.run(["bash", NETNS, "wine", ns.name, ns.prefix, exe] + list(args), env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    return p.returncode, p.stdout


def one_size(template, bindir, sheets):
    def body():
        with SimulatorNamespaces("qbmr", CONFIG, template, tmp_prefix="qor-mainroadbench-") as ns:
            paper = os.path.join(ns.tmp, "paper")
            name = "s%d" % sheets
            print("making the paper (%d noisy colour sheets, both sides) ..." % sheets, flush=True)
            make_paper.make_stack(os.path.join(paper, name), kind="color", sheets=sheets, duplex=True,
                                  size=(1700, 2200), quality=90, noise=True)
            with open(os.path.join(paper, name, "stack.json")) as f:
                stack = json.load(f)
            pages = len(stack["pages"])
            megabytes = sum(os.path.getsize(p) for p in stack["pages"]) / 1048576.0

            # The scan service alone.
            rc, out = run_wine(ns, os.path.join(bindir, "scan_demo.exe"),
                               [win_path(os.path.join(ns.tmp, "demo-save")), win_path(os.path.join(ns.tmp, "demo-temp"))],
                               {"QOR_SIM_HOST": MOBILE_IP, "QOR_SIM_SECOND_HOST": DESKTOP_IP,
                                "QOR_SCAN_PAPER": paper, "QOR_BENCH_STACK_NAME": name})
            m = re.search(r"^scan call: ([0-9.]+) s", out, re.M)
            if rc != 0 or not m:
                print(out)
                raise RuntimeError("scan_demo.exe failed (%d)" % rc)
            service = float(m.group(1))

            # The main road.
            appdata = os.path.join(ns.tmp, "appdata")
            os.makedirs(appdata)
            sheets_file = os.path.join(ns.tmp, "sheets.json")
            with open(sheets_file, "w") as f:
                f.write(json.dumps(stack["sheets"]) + "\n")
            env = {"QOR_SIM_HOST": MOBILE_IP, "QORNELODB_APPDATA": win_path(appdata),
                   "QOR_MAINROAD_PROGRAM": win_path(os.path.join(bindir, "QorVtConnectApplication.exe")),
                   "QOR_MAINROAD_SHEETS_FILE": win_path(sheets_file), "QOR_MAINROAD_PAGES": str(pages)}
            rc, out = run_wine(ns, os.path.join(bindir, "mainroad_seed.exe"),
                               ["--save", win_path(os.path.join(ns.tmp, "save")),
                                "--thumbs", win_path(os.path.join(ns.tmp, "thumbs")),
                                "--mac", DESKTOP_MAC.replace(":", "-"), "--ip", DESKTOP_IP, "--password", "secret",
                                "--sides", "2"], env)
            if rc != 0:
                print(out)
                raise RuntimeError("mainroad_seed.exe failed (%d)" % rc)
            rc, out = run_wine(ns, os.path.join(bindir, "mainroad_bench.exe"), [], env)
            m = re.search(r"^road seconds: ([0-9.]+) ([0-9.]+)", out, re.M)
            if rc != 0 or not m:
                print(out)
                raise RuntimeError("mainroad_bench.exe failed (%d)" % rc)
            road, from_start = float(m.group(1)), float(m.group(2))
            print("%d sheets, %d pages, %.1f MB of page images" % (sheets, pages, megabytes))
            print("  scan service alone (scan_demo.exe, its scan call): %.3f s" % service)
            for line in out.splitlines():
                if line.startswith("  "):
                    print(line)
            print("  ratio main road (press -> list item) / scan service: %.2f (%+.0f %%)"
                  % (road / service, (road / service - 1) * 100))
            print("  ratio main road (scan job started -> list item) / scan service: %.2f (%+.0f %%)"
                  % (from_start / service, (from_start / service - 1) * 100))
            return 0
    return run_or_skip(body)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sheets", type=int, nargs="*", default=[10, 20])
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    a = ap.parse_args()
    bindir = os.path.join(a.build, "bin")
    for exe in ("scan_demo.exe", "mainroad_seed.exe", "mainroad_bench.exe", "QorVtConnectApplication.exe"):
        if not os.path.exists(os.path.join(bindir, exe)):
            print("build first: %s is missing" % os.path.join(bindir, exe))
            return 1
    template = wine_template()
    for n in a.sheets:
        rc = one_size(template, bindir, n)
        if rc != 0:
            return rc
    return 0


if __name__ == "__main__":
    sys.exit(main())
