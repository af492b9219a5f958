#!/usr/bin/env python3
"""Runs the scanner simulator until it is stopped (SIGTERM, SIGINT or the
"stop" control command).

  scanner_sim.py --config scanners.json --control unix:/tmp/sim.sock \
                 [--control tcp:127.0.0.1:0] [--capture capture.jsonl] [--ready ready.json]

The configuration is a JSON object: {"udp_port": 52217, "broadcast": true,
"scanners": [{"name": ..., "model": ..., "ip": ..., "mac": ..., "mode": ...,
"holder": ..., "version": ...}, ...]} (see veltrano_sim/scanner.py for every
field). The ready file receives the control addresses once all sockets are
bound.
"""
import argparse
import importlib
import importlib.util
import json
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from veltrano_sim.control import ControlServer  # noqa: E402
from veltrano_sim.simulator import Simulator  # noqa: E402

# Services that other parts of the simulator provide, hooked in when present.
EXTENSIONS = ["veltrano_sim.tcp"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--config", required=True, help="JSON file with the scanners")
    ap.add_argument("--control", action="append", default=[], help="unix:PATH or tcp:HOST:PORT")
    ap.add_argument("--capture", help="append every captured datagram to this JSON-lines file")
    ap.add_argument("--ready", help="write the control addresses here when ready")
    args = ap.parse_args()

    with open(args.config, encoding="utf-8") as f:
        config = json.load(f)
    sim = Simulator(config, capture_path=args.capture)
    for name in EXTENSIONS:
        if importlib.util.find_spec(name) is None:
            continue
        importlib.import_module(name).attach(sim)
    control = ControlServer(sim, args.control)
    sim.start()
    control.start()

    signal.signal(signal.SIGTERM, lambda *_: sim.stopped.set())
    signal.signal(signal.SIGINT, lambda *_: sim.stopped.set())
    if args.ready:
        tmp = args.ready + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump({"pid": os.getpid(), "control": control.addresses}, f)
        os.replace(tmp, args.ready)
    while not sim.stopped.wait(0.5):
        pass
    control.stop()
    sim.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
