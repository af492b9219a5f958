#!/usr/bin/env python3
"""Runs a Wine test program against the scanner simulator's TCP ports in
network namespaces of its own (scripts/netns.sh): the computer at
198.18.0.1, the simulated scanner at 198.18.0.2. The reservation needs a
real local network (the loopback is not one), so these tests do not run on
127.0.0.1.

The Wine program runs in the computer's namespace with a wineserver of its
own on a copy of the template prefix, with the time zone pinned to
Asia/Tokyo; it reaches the simulator's control channel at 198.18.0.2.

usage: tcp_netns_driver.py <wine template> <test.exe> [gtest arguments...]
Exit code: the test program's; 77 when namespaces cannot be made here.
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
SCANNER_IP = "198.18.0.2"
SECOND_SCANNER_IP = "198.18.0.3"
CONTROL_PORT = 50700
SKIP = 77


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    template, exe, gtest_args = sys.argv[1], sys.argv[2], sys.argv[3:]
    name = "qtcp%d" % os.getpid()
    tmp = tempfile.mkdtemp(prefix="qor-tcp-")
    prefix = os.path.join(tmp, "prefix")
    ready = os.path.join(tmp, "ready.json")
    config = os.path.join(tmp, "scanners.json")
    with open(config, "w") as f:
        json.dump({"broadcast": False, "scanners": [{"ip": SCANNER_IP, "model": "Veltrano Ro310"},
                                                   {"ip": SECOND_SCANNER_IP, "model": "Veltrano Ro740"}]}, f)
    sim = None
    try:
        up = subprocess.run(["bash", NETNS, "up", name, "2"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
        if up.returncode != 0:
            print("network namespaces are not available here: %s" % up.stdout.strip())
            return SKIP if up.returncode == SKIP else up.returncode
        sim = subprocess.Popen(["bash", NETNS, "sc", name, sys.executable, os.path.join(REPO, "sim", "scanner_sim.py"),
                                "--config", config, "--control", "tcp:%s:%d" % (SCANNER_IP, CONTROL_PORT),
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
            "QOR_SIM_HOST": SCANNER_IP,
            "QOR_SIM_SECOND_HOST": SECOND_SCANNER_IP,
            "QOR_SIM_COMPUTER": "198.18.0.1",
            "QOR_SIM_SCAN_PORT": "53218",
            "QOR_SIM_APP_PORT": "53219",
            "QOR_SIM_CONTROL_PORT": str(CONTROL_PORT),
        })
        proc = subprocess.run(["bash", NETNS, "wine", name, prefix, exe] + gtest_args, env=env)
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
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
