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

MOBILE_IP = "198.18.0.2"
DESKTOP_IP = "198.18.0.3"
CONTROL_PORT = 50700
SKIP = 77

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
    name = "qscn%d" % os.getpid()
    tmp = tempfile.mkdtemp(prefix="qor-scan-")
    prefix = os.path.join(tmp, "prefix")
    ready = os.path.join(tmp, "ready.json")
    config = os.path.join(tmp, "scanners.json")
    paper = os.path.join(tmp, "paper")
    scratch = os.path.join(tmp, "scratch")
    small = os.path.join(tmp, "small")
    os.makedirs(scratch)
    make_stacks(paper)
    with open(config, "w") as f:
        json.dump({"broadcast": False, "scanners": [{"ip": MOBILE_IP, "model": "Veltrano Ro310"},
                                                   {"ip": DESKTOP_IP, "model": "Veltrano Ro740"}],
                   "tcp": [{"product": "Ro310", "device_text": "Veltrano Ro310"},
                           {"product": "Ro740", "device_text": "Veltrano Ro740"}]}, f)
    sim = None
    mounted = False
    try:
        up = subprocess.run(["bash", NETNS, "up", name, "2"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
        if up.returncode != 0:
            print("network namespaces are not available here: %s" % up.stdout.strip())
            return SKIP if up.returncode == SKIP else up.returncode
        mounted = mount_small_disk(small)
        sim = subprocess.Popen(["bash", NETNS, "sc", name, sys.executable, os.path.join(REPO, "sim", "scanner_sim.py"),
                                "--config", config, "--control", "tcp:%s:%d" % (MOBILE_IP, CONTROL_PORT),
                                "--ready", ready])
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
            "TZ": "Asia/Tokyo",
            "QOR_SIM_HOST": MOBILE_IP,
            "QOR_SIM_SECOND_HOST": DESKTOP_IP,
            "QOR_SIM_COMPUTER": "198.18.0.1",
            "QOR_SIM_CONTROL_PORT": str(CONTROL_PORT),
            "QOR_SCAN_PAPER": paper,
            "QOR_SCAN_SCRATCH": scratch,
        })
        if mounted:
            env["QOR_SCAN_SMALL_DISK"] = small
        proc = subprocess.run(["bash", NETNS, "wine", name, prefix, exe] + args, env=env)
        return proc.returncode
    finally:
        if os.path.isdir(prefix):
            subprocess.run(["bash", NETNS, "wine-stop", name, prefix])
        if sim is not None:
            sim.terminate()
            try:
                sim.wait(timeout=10)
            except subprocess.TimeoutExpired:
                sim.kill()
        subprocess.run(["bash", NETNS, "down", name])
        if mounted:
            subprocess.run(["umount", small])
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
