#!/usr/bin/env python3
"""Runs a command while the fake update server serves: starts it on loopback,
waits for its ports, hands them to the command in the environment and ends the
server afterwards.

    with_server.py --state DIR --root DIR [--certs DIR] -- COMMAND...

The command sees QOR_US_<LISTENER>=port for each listener (HTTP, HTTPS,
HTTPS_UNTRUSTED, HTTPS_WRONGHOST, HTTPS_EXPIRED, PROXY), and QOR_US_ROOT and
QOR_US_LOG as Windows paths (drive Z:) of the served folder and the request log.
The proxy's account is QOR_US_PROXY_USER / QOR_US_PROXY_PASS. Proxy variables
of the caller's environment are removed.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "sim", "update_server.py")


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--state", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--certs")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    cmd = args.command[1:] if args.command[:1] == ["--"] else args.command

    shutil.rmtree(args.state, ignore_errors=True)
    os.makedirs(args.state)
    os.makedirs(args.root, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy") and k.lower() != "proxy"}
    user, password = "updater", "pa55-word"
    server_cmd = [sys.executable, SERVER, "--root", args.root, "--state", args.state, "--idle", "900",
                  "--proxy-user", user, "--proxy-pass", password]
    if args.certs:
        server_cmd += ["--certs", args.certs]
    server = subprocess.Popen(server_cmd, env=env, stdout=subprocess.DEVNULL)
    try:
        ports_file = os.path.join(args.state, "ports.json")
        deadline = time.monotonic() + 30
        while not os.path.exists(ports_file):
            if server.poll() is not None or time.monotonic() > deadline:
                print("the update server did not start", file=sys.stderr)
                return 1
            time.sleep(0.05)
        with open(ports_file) as f:
            ports = json.load(f)
        for name, port in ports.items():
            env["QOR_US_" + name.upper()] = str(port)
        env["QOR_US_ROOT"] = winpath(args.root)
        env["QOR_US_LOG"] = winpath(os.path.join(args.state, "requests.jsonl"))
        env["QOR_US_PROXY_USER"] = user
        env["QOR_US_PROXY_PASS"] = password
        return subprocess.call(cmd, env=env)
    finally:
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()


if __name__ == "__main__":
    sys.exit(main())
