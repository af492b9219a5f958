#!/usr/bin/env python3
"""Runs the simulator's TCP side with a JSON-lines control port for the
TCP tests: one request per line, {"cmd": "tcp.capture", "args": {...}},
answered by one line {"ok": true, "result": ...} or {"ok": false,
"error": "..."}. Prints "READY <scan port> <app port> <control port>"
when it listens."""

import argparse
import json
import os
import socket
import struct
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim"))

from veltrano_sim.tcp import KEY_CODE, TcpScanner  # noqa: E402


def serve_control(scanner, srv, stop):
    def handle(conn):
        f = conn.makefile("rwb")
        for line in f:
            try:
                req = json.loads(line)
                if req.get("cmd") == "quit":
                    stop.set()
                    result = {}
                else:
                    result = scanner.control(req["cmd"], req.get("args", {}))
                reply = {"ok": True, "result": result}
            except Exception as e:  # reported to the test, never fatal
                reply = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
            f.write((json.dumps(reply) + "\n").encode())
            f.flush()
        conn.close()

    srv.settimeout(0.2)
    while not stop.is_set():
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            continue
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


def serve_keepalive(host, port, stop):
    """Answers keep-alive datagrams (12 bytes starting with the key code) so
    that a reservation stays up while the TCP tests run."""
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.bind((host, port))
    u.settimeout(0.2)
    while not stop.is_set():
        try:
            data, peer = u.recvfrom(2048)
        except socket.timeout:
            continue
        if len(data) == 32 and data[:4] == struct.pack(">I", KEY_CODE):
            u.sendto(struct.pack(">I", KEY_CODE) + b"\0" * 8, peer)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--scan-port", type=int, default=53218)
    ap.add_argument("--app-port", type=int, default=53219)
    ap.add_argument("--control-port", type=int, default=0)
    ap.add_argument("--udp-port", type=int, default=52217)
    a = ap.parse_args()

    scanner = TcpScanner(a.host, a.scan_port, a.app_port)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((a.host, a.control_port))
    srv.listen(4)
    print("READY %d %d %d" % (scanner.scan_port, scanner.app_port, srv.getsockname()[1]), flush=True)
    stop = threading.Event()
    threading.Thread(target=serve_keepalive, args=(a.host, a.udp_port, stop), daemon=True).start()
    try:
        serve_control(scanner, srv, stop)
    except KeyboardInterrupt:
        pass
    scanner.stop()


if __name__ == "__main__":
    main()
