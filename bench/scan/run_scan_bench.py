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
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
NETNS = os.path.join(REPO, "scripts", "netns.sh")
sys.path.insert(0, os.path.join(REPO, "sim", "paper"))
import make_paper  # noqa: E402

MOBILE_IP, DESKTOP_IP = "198.18.0.2", "198.18.0.3"
CONTROL_PORT, BLAST_PORT = 50700, 50901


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
    name = "qbsc%d" % os.getpid()
    tmp = tempfile.mkdtemp(prefix="qor-scanbench-")
    prefix = os.path.join(tmp, "prefix")
    ready = os.path.join(tmp, "ready.json")
    config = os.path.join(tmp, "scanners.json")
    paper = os.path.join(tmp, "paper")
    scratch = os.path.join(tmp, "scratch")
    os.makedirs(scratch)
    print("making the paper (4 noisy colour pages of 1700 x 2200 pixels) ...", flush=True)
    stack = make_paper.make_stack(os.path.join(paper, "bench"), kind="color", sheets=2, duplex=True,
                                  size=(1700, 2200), quality=90, noise=True)
    with open(config, "w") as f:
        json.dump({"broadcast": False, "scanners": [{"ip": MOBILE_IP, "model": "Veltrano Ro310"},
                                                   {"ip": DESKTOP_IP, "model": "Veltrano Ro740"}],
                   "tcp": [{"product": "Ro310"}, {"product": "Ro740", "device_text": "Veltrano Ro740"}]}, f)
    sim = blast = None
    try:
        up = subprocess.run(["bash", NETNS, "up", name, "2"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
        if up.returncode != 0:
            print("network namespaces are not available here: %s" % up.stdout.strip())
            return 1
        sim = subprocess.Popen(["bash", NETNS, "sc", name, sys.executable, os.path.join(REPO, "sim", "scanner_sim.py"),
                                "--config", config, "--control", "tcp:%s:%d" % (MOBILE_IP, CONTROL_PORT),
                                "--ready", ready])
        blast = subprocess.Popen(["bash", NETNS, "sc", name, sys.executable, os.path.join(HERE, "plain_copy_server.py"),
                                  DESKTOP_IP, str(BLAST_PORT), os.path.join(paper, "bench", "stack.json")])
        for _ in range(100):
            if os.path.exists(ready) or sim.poll() is not None:
                break
            time.sleep(0.1)
        if not os.path.exists(ready):
            print("the simulator did not start")
            return 1
        shutil.copytree(template, prefix, symlinks=True)
        env = dict(os.environ)
        env.update({
            "QOR_SIM_HOST": MOBILE_IP, "QOR_SIM_SECOND_HOST": DESKTOP_IP,
            "QOR_SIM_CONTROL_PORT": str(CONTROL_PORT), "QOR_BENCH_BLAST_PORT": str(BLAST_PORT),
            "QOR_SCAN_PAPER": paper, "QOR_BENCH_STACK_NAME": "bench", "QOR_SCAN_SCRATCH": scratch,
        })
        proc = subprocess.run(["bash", NETNS, "wine", name, prefix, exe, str(a.sheets)], env=env)
        return proc.returncode
    finally:
        if os.path.isdir(prefix):
            subprocess.run(["bash", NETNS, "wine-stop", name, prefix])
        for p in (sim, blast):
            if p is not None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        subprocess.run(["bash", NETNS, "down", name])
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
