#!/usr/bin/env python3
"""Runs a Wine test program against the simulated scanner's TCP ports in two
network namespaces of its own: the computer (198.18.0.1) and the scanner
(198.18.0.2), joined by a veth pair. The reservation needs a real local
network (the loopback is not one), so the test cannot run on 127.0.0.1.

The Wine program runs inside the computer's namespace with a wineserver of
its own (sockets are made by the wineserver) on a copy of the template
prefix; it reaches the simulator's control port at 198.18.0.2.

usage: tcp_netns_driver.py <wine template> <test.exe> [gtest arguments...]
Exit code: the test program's; 77 when namespaces cannot be made here.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE = "/usr/lib/wine/wine64"
COMPUTER_IP = "198.18.0.1"
SCANNER_IP = "198.18.0.2"
SKIP = 77


def run(*args, check=True):
    return subprocess.run(list(args), check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    template, exe, gtest_args = sys.argv[1], sys.argv[2], sys.argv[3:]
    tag = "qtcp%d" % os.getpid()
    ns_pc, ns_sc = tag + "pc", tag + "sc"
    made = []
    sim = None
    tmp = tempfile.mkdtemp(prefix="qor-tcp-")
    prefix = os.path.join(tmp, "prefix")
    env = dict(os.environ)
    try:
        try:
            for ns in (ns_pc, ns_sc):
                run("ip", "netns", "add", ns)
                made.append(ns)
            run("ip", "link", "add", tag + "a", "netns", ns_pc, "type", "veth", "peer", "name", tag + "b",
                "netns", ns_sc)
        except (subprocess.CalledProcessError, FileNotFoundError) as e:
            out = getattr(e, "stdout", "") or str(e)
            print("network namespaces are not available here: %s" % out.strip())
            return SKIP
        for ns, dev, ip in ((ns_pc, tag + "a", COMPUTER_IP), (ns_sc, tag + "b", SCANNER_IP)):
            run("ip", "netns", "exec", ns, "ip", "addr", "add", ip + "/24", "dev", dev)
            run("ip", "netns", "exec", ns, "ip", "link", "set", dev, "up")
            run("ip", "netns", "exec", ns, "ip", "link", "set", "lo", "up")

        sim = subprocess.Popen(
            ["ip", "netns", "exec", ns_sc, sys.executable, os.path.join(HERE, "tcp_sim_server.py"),
             "--host", SCANNER_IP, "--control-port", "50700"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        ready = sim.stdout.readline().split()
        if not ready or ready[0] != "READY":
            print("simulator did not start: %r" % ready)
            print(sim.stdout.read())
            return 1
        shutil.copytree(template, prefix, symlinks=True)
        env.update({
            "WINEPREFIX": prefix,
            "WINEDEBUG": "-all",
            "DISPLAY": "",
            "TZ": "Asia/Tokyo",
            "QOR_SIM_HOST": SCANNER_IP,
            "QOR_SIM_COMPUTER": COMPUTER_IP,
            "QOR_SIM_SCAN_PORT": ready[1],
            "QOR_SIM_APP_PORT": ready[2],
            "QOR_SIM_CONTROL_PORT": ready[3],
        })
        proc = subprocess.run(["ip", "netns", "exec", ns_pc, WINE, exe] + gtest_args, env=env)
        return proc.returncode
    finally:
        if os.path.isdir(prefix):
            subprocess.run(["ip", "netns", "exec", ns_pc, "wineserver", "-k"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if sim is not None:
            sim.send_signal(signal.SIGINT)
            try:
                sim.wait(timeout=5)
            except subprocess.TimeoutExpired:
                sim.kill()
        for ns in made:
            run("ip", "netns", "del", ns, check=False)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
