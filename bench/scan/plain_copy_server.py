#!/usr/bin/env python3
"""The plain side of the scan benchmark: one TCP connection at a time; the
client sends the number of sheets as a line, the server sends the front and
back page files of each sheet (the pages of the stack over and over, as the
benchmark's scan does) and closes.

usage: plain_copy_server.py HOST PORT STACK_JSON
"""
import json
import socket
import sys


def main():
    host, port, stack_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(stack_path, encoding="utf-8") as f:
        pages = [open(p, "rb").read() for p in json.load(f)["pages"]]
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((host, port))
    srv.listen(1)
    while True:
        conn, _ = srv.accept()
        with conn:
            line = conn.makefile("rb").readline()
            sheets = int(line.strip() or 0)
            for i in range(sheets):
                conn.sendall(pages[(2 * i) % len(pages)])
                conn.sendall(pages[(2 * i + 1) % len(pages)])


if __name__ == "__main__":
    main()
