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
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
NETNS = os.path.join(REPO, "scripts", "netns.sh")
CONTROL_PORT = 50700
SKIP = 77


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

    name = "qsc%d" % os.getpid()
    tmp = tempfile.mkdtemp(prefix="qor-scanctl-")
    prefix = os.path.join(tmp, "prefix")
    ready = os.path.join(tmp, "ready.json")
    config = os.path.join(tmp, "scanners.json")
    cfg = json.loads(args.config) if args.config else default_config(args.scanners)
    with open(config, "w") as f:
        json.dump(cfg, f)
    ini = os.path.join(os.path.dirname(os.path.abspath(args.program)), "QorVtCtlNet.ini")
    if args.ini:
        with open(ini, "w", newline="\r\n") as f:
            f.write("[Common]\n")
            for kv in args.ini:
                f.write(kv + "\n")
    sim = None
    try:
        up = subprocess.run(["bash", NETNS, "up", name, str(len(cfg["scanners"]))], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
        if up.returncode != 0:
            print("network namespaces are not available here: %s" % up.stdout.strip())
            return SKIP if up.returncode == SKIP else up.returncode
        first_ip = cfg["scanners"][0]["ip"]
        sim = subprocess.Popen(["bash", NETNS, "sc", name, sys.executable, os.path.join(REPO, "sim", "scanner_sim.py"),
                                "--config", config, "--control", "tcp:%s:%d" % (first_ip, CONTROL_PORT),
                                "--ready", ready])
        for _ in range(200):
            if os.path.exists(ready) or sim.poll() is not None:
                break
            time.sleep(0.1)
        if not os.path.exists(ready):
            print("the simulator did not start")
            return 1
        shutil.copytree(args.template, prefix, symlinks=True)
        env = dict(os.environ)
        env.update({
            "QOR_SIM_HOST": first_ip,
            "QOR_SIM_COMPUTER": "198.18.0.1",
            "QOR_SIM_CONTROL_PORT": str(CONTROL_PORT),
            "QOR_SIM_SCANNERS": str(len(cfg["scanners"])),
        })
        proc = subprocess.run(["bash", NETNS, "wine", name, prefix, args.program] + args.rest, env=env)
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
        if args.ini and os.path.exists(ini):
            os.unlink(ini)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
