#!/usr/bin/env python3
"""Runs the network interface's simulator cases and checks the wire.

  run_udp_sim_test.py --mode loopback|netns --program net_udp_sim_test.exe

loopback: the simulator plays one scanner at an address of 127.0.0.0/8 that
this run alone uses (the next address is a foreign host); the test program
runs in the suite's Wine prefix.

netns: two network namespaces joined by a veth pair (scripts/netns.sh): the
simulator plays 104 scanners at 198.18.0.2 to .105 in the scanners'
namespace (most of them silent unless a case asks), the test program runs in the computer's namespace (198.18.0.1)
with a wineserver of its own on a copy of the suite's prefix. Needs root;
exits 77 (skipped) without it.

Each case runs as its own program run; after it the driver checks the
simulator's capture of what the computer sent.
"""
import argparse
import json
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("QOR_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..")))
sys.path.insert(0, os.path.join(SOURCE, "sim"))

from veltrano_sim.control import ControlClient  # noqa: E402

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
NETNS = os.path.join(SOURCE, "scripts", "netns.sh")
KEY = 0x37309D95

def loopback_config(ip):
    return {
        "broadcast": False,
        "scanners": [{"name": "Loop", "ip": ip, "mac": "02:00:5e:00:00:33", "model": "Veltrano Ro310"}],
    }

NETNS_CONFIG = {
    "broadcast": True,
    "scanners": [
        {"name": "B\u00fcro 1   ", "name_encoding": "cp1252", "model": "Veltrano Ro740", "ip": "198.18.0.2",
         "mac": "02:00:5e:00:00:02", "mode": 1, "holder": "0.0.0.0", "version": 5, "status": 0x0102,
         "connect_code": 7, "client_kind": 0, "password_flag": 1, "reg_host_id": "0123456789abcdef"},
        {"name": "Lager\t@  ", "model": "Veltrano Ro310", "ip": "198.18.0.3", "mac": "02:00:5e:00:00:03",
         "mode": 3, "holder": "198.18.0.1", "version": 4, "client_kind": 2, "password_flag": 0},
        {"name": "Third", "ip": "198.18.0.4", "mac": "02:00:5e:00:00:04", "answer_search": False},
        {"name": "Fourth", "ip": "198.18.0.5", "mac": "02:00:5e:00:00:05", "answer_search": False},
    ] + [
        # A crowd for the bound of the found list, silent unless a case asks.
        {"name": "Crowd %d" % i, "ip": "198.18.0.%d" % (6 + i), "mac": "02:00:5e:00:01:%02x" % i,
         "answer_search": False} for i in range(100)
    ],
}
NETNS_ADDRESSES = len(NETNS_CONFIG["scanners"])


class Failure(Exception):
    pass


def check(cond, text):
    if not cond:
        raise Failure(text)


def requests(capture, mode):
    return [e for e in capture if e["dir"] == "in" and e["decoded"] and e["decoded"].get("kind") == "request"
            and e["decoded"]["mode"] == mode]


def check_request_fields(reqs, host_ip, host_mac, version):
    for r in reqs:
        d = r["decoded"]
        check(d["valid"] and d["size"] == 32, "request of %d bytes" % d["size"])
        check(d["key_code"] == KEY, "key code %08x" % d["key_code"])
        check(d["host_ip"] == host_ip, "host address %s, not %s" % (d["host_ip"], host_ip))
        check(d["host_mac"] == host_mac, "host hardware address %s, not %s" % (d["host_mac"], host_mac))
        check(d["constant"] == 255, "constant field %d" % d["constant"])
        check(d["version"] == version, "interface version %d, not %d" % (d["version"], version))
        check(d["reserved"] == "00" * 6, "reserved bytes %s" % d["reserved"])
        check(r["peer"].split(":")[0] == host_ip, "sent from %s" % r["peer"])


# -- checks after each case ------------------------------------------------------
def lb_keepalive_answered(ctx, capture):
    reqs = requests(capture, 1)
    check(len(reqs) >= 6, "%d keep-alive requests in two and a half cycles" % len(reqs))
    check_request_fields(reqs, "127.0.0.1", "02005e1000010000", 5)
    check(all(r["scanner"] == 0 for r in reqs), "keep-alive sent to the scanner's address")
    times = [r["time"] for r in reqs]
    for i in range(1, len(times)):
        gap = times[i] - times[i - 1]
        if i % 3:   # within a cycle: 500 ms after each send
            check(0.4 <= gap <= 3.0, "gap %.2f s between requests %d and %d of a cycle" % (gap, i, i + 1))
        else:       # the last wait of the cycle plus the 2-second interval
            check(gap >= 2.4, "next cycle after %.2f s" % gap)


def lb_keepalive_lost(ctx, capture):
    reqs = requests(capture, 1)
    # Three variants, each lost at the end of its first cycle.
    check(len(reqs) == 9, "%d keep-alive requests for three unanswered cycles" % len(reqs))
    out = [e for e in capture if e["dir"] == "out"]
    check(any(e["size"] == 132 for e in out), "the simulator sent the too-long replies")
    check(any(e["local"].startswith(ctx["foreign"] + ":") for e in out), "the foreign host sent replies")


def ns_broadcast(ctx, capture):
    reqs = requests(capture, 0)
    check(len(reqs) == 2, "%d search requests for two repetitions on one network" % len(reqs))
    check(all(r["scanner"] is None for r in reqs), "the requests were broadcasts")
    check_request_fields(reqs, "198.18.0.1", ctx["pc_mac"] + "0000", 5)
    gap = reqs[1]["time"] - reqs[0]["time"]
    check(gap >= 0.28, "repetitions %.2f s apart, interval 300 ms" % gap)


def ns_unicast(ctx, capture):
    reqs = requests(capture, 0)
    check(len(reqs) == 3, "%d search requests for three repetitions" % len(reqs))
    check(all(r["scanner"] == 1 for r in reqs), "every request went to 198.18.0.3 alone")
    check_request_fields(reqs, "198.18.0.1", ctx["pc_mac"] + "0000", 5)


def ns_dropped(ctx, capture):
    out = [e for e in capture if e["dir"] == "out"]
    check(sorted(e["scanner"] for e in out) == [0, 1, 2, 3],
          "every scanner replied once: %s" % [e["scanner"] for e in out])
    check(any(e["size"] == 133 for e in out), "the too-long reply went out")


def ns_wait(ctx, capture):
    # The late reply really went out (after the program's search had ended).
    for _ in range(60):
        out = [e for e in ctx["sim"].call("capture", dir="out")["entries"] if e["scanner"] == 1]
        if out:
            return
        time.sleep(0.1)
    raise Failure("the late reply never went out")


LOOPBACK_CASES = [
    ("Loopback.KeepAliveAnsweredScannerStaysAlive", lb_keepalive_answered),
    ("Loopback.KeepAliveUnansweredCycleLosesTheScanner", lb_keepalive_lost),
    ("Loopback.EventsSetTheirBits", None),
    ("Loopback.EventsCountOncePerSequenceNumber", None),
    ("Loopback.EventsFromElsewhereOrMalformedAreIgnored", None),
    ("Loopback.PowerOffAndTakeOverBreakTheScannerControlConnection", None),
    ("Loopback.StandbyNoticesOfTheirScannerAreCollected", None),
    ("Loopback.DestructorJoinsEveryListener", None),
]

NETNS_CASES = [
    ("Netns.BroadcastFindsEveryScannerWithItsRecord", ns_broadcast),
    ("Netns.SearchAtOneAddressAsksThatScannerOnly", ns_unicast),
    ("Netns.RepliesThatDoNotSpeakForTheirSenderAreDropped", ns_dropped),
    ("Netns.ShortReplyIsKeptWithTheMissingBytesZero", None),
    ("Netns.RepliesCountOnlyWithinTheWait", ns_wait),
    ("Netns.FoundListIsBounded", None),
    ("Netns.CancelAndDestructorStopARunningSearch", None),
]


# -- plumbing ----------------------------------------------------------------------
def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_sim(tmp, config, controls, prefix_cmd=()):
    cfg = os.path.join(tmp, "sim.json")
    with open(cfg, "w", encoding="utf-8") as f:
        json.dump(config, f)
    ready = os.path.join(tmp, "sim.ready")
    cmd = list(prefix_cmd) + [sys.executable, os.path.join(SOURCE, "sim", "scanner_sim.py"), "--config", cfg,
                              "--capture", os.path.join(tmp, "capture.jsonl"), "--ready", ready]
    for c in controls:
        cmd += ["--control", c]
    log = open(os.path.join(tmp, "sim.log"), "w")
    proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
    for _ in range(100):
        if os.path.exists(ready):
            with open(ready, encoding="utf-8") as f:
                return proc, json.load(f)["control"]
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    proc.kill()
    with open(os.path.join(tmp, "sim.log"), encoding="utf-8") as f:
        raise RuntimeError("simulator did not start:\n" + f.read())


def stop_sim(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run_cases(cases, run_program, ctx):
    failures = []
    sim = ctx["sim"]
    for name, checker in cases:
        sim.call("reset")
        sim.call("clear_capture")
        started = time.monotonic()
        rc, output = run_program(name)
        took = time.monotonic() - started
        status = "ok"
        if rc != 0 or "[  PASSED  ] 1 test" not in output:
            # The exit code tells a program that never started (Wine's own
            # failure, no output) from one that failed its test.
            status = "FAILED (program, exit code %d)" % rc
            failures.append(name)
            sys.stdout.write(output)
        elif checker:
            try:
                checker(ctx, sim.call("capture")["entries"])
            except Failure as exc:
                status = "FAILED (wire): %s" % exc
                failures.append(name)
        print("%-70s %s (%.1f s)" % (name, status, took), flush=True)
    return failures


def program_runner(base_cmd, env, tmp):
    # Output goes to a file: helper processes that Wine starts may keep a
    # pipe open long after the program ended.
    def run(name):
        path = os.path.join(tmp, "program.out")
        with open(path, "wb") as out:
            try:
                rc = subprocess.run(base_cmd + ["--gtest_filter=" + name], env=env, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=120).returncode
            except subprocess.TimeoutExpired:
                rc = -1
        with open(path, "rb") as f:
            return rc, f.read().decode("utf-8", "replace")
    return run


def main_loopback(args, tmp):
    # Addresses of this run alone, so that runs side by side never meet.
    rng = random.Random(os.getpid() ^ int(time.time()))
    for attempt in range(8):
        base = "127.%d.%d." % (rng.randint(1, 254), rng.randint(0, 255))
        ip, foreign = base + "10", base + "11"
        try:
            proc, controls = start_sim(tmp, loopback_config(ip),
                                       ["unix:" + os.path.join(tmp, "ctl.sock"), "tcp:127.0.0.1:0"])
            break
        except RuntimeError:
            if attempt == 7:
                raise
    try:
        tcp = [c for c in controls if c.startswith("tcp:")][0]
        env = dict(os.environ, QOR_SIM_CONTROL=tcp, QOR_SIM_SCANNER_IP=ip, QOR_SIM_FOREIGN_IP=foreign,
                   QOR_TRIGGER_PORT=str(free_udp_port()), QOR_STANDBY_PORT=str(free_udp_port()))
        ctx = {"sim": ControlClient(controls[0]), "foreign": foreign}
        return run_cases(LOOPBACK_CASES, program_runner([WINE, args.program], env, tmp), ctx)
    finally:
        stop_sim(proc)


def remove_stale_namespaces():
    """Namespaces of earlier runs that were killed before they cleaned up."""
    listing = subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE, check=False).stdout.decode()
    for line in listing.splitlines():
        ns = line.split()[0] if line.split() else ""
        m = re.match(r"^qnu(\d+)-pc$", ns)
        if m and not os.path.exists("/proc/%s" % m.group(1)):
            subprocess.run(["bash", NETNS, "down", ns[:-3]], check=False)


def main_netns(args, tmp):
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("skipped: needs root and iproute2 for network namespaces")
        sys.exit(77)
    remove_stale_namespaces()
    name = "qnu%d" % os.getpid()
    prefix = os.path.join(tmp, "wineprefix")
    subprocess.run(["bash", NETNS, "up", name, str(NETNS_ADDRESSES)], check=True)
    proc = None
    try:
        # A prefix of its own: its wineserver starts inside the namespace.
        # The template, not the shared prefix: other tests write into that one while we copy.
        shutil.copytree(os.environ.get("QOR_WINE_TEMPLATE") or os.environ["WINEPREFIX"], prefix, symlinks=True)
        proc, controls = start_sim(tmp, NETNS_CONFIG, ["unix:" + os.path.join(tmp, "ctl.sock"), "tcp:198.18.0.2:52300"],
                                   prefix_cmd=["ip", "netns", "exec", name + "-sc"])
        link = subprocess.run(["ip", "-n", name + "-pc", "-o", "link", "show"], stdout=subprocess.PIPE,
                              check=True).stdout.decode()
        macs = [l.split("link/ether")[1].split()[0] for l in link.splitlines() if "link/ether" in l]
        ctx = {"sim": ControlClient(controls[0]), "pc_mac": macs[0].replace(":", "")}
        env = dict(os.environ, QOR_SIM_CONTROL="tcp:198.18.0.2:52300")
        env.pop("WINEPREFIX", None)
        subprocess.run(["ip", "netns", "exec", name + "-pc", "env", "WINEPREFIX=" + prefix, "wineserver", "-p10"],
                       check=False)
        return run_cases(NETNS_CASES, program_runner(["bash", NETNS, "wine", name, prefix, args.program], env, tmp), ctx)
    finally:
        subprocess.run(["bash", NETNS, "wine-stop", name, prefix], check=False)
        if proc:
            stop_sim(proc)
        subprocess.run(["bash", NETNS, "down", name], check=False)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["loopback", "netns"], required=True)
    ap.add_argument("--program", required=True)
    args = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="netudp-")
    try:
        failures = (main_loopback if args.mode == "loopback" else main_netns)(args, tmp)
    finally:
        if not os.environ.get("QOR_KEEP_TMP"):
            shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d case(s) failed: %s" % (len(failures), ", ".join(failures)))
        return 1
    print("all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
