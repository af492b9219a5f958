"""Capture of every datagram and message the simulator handles."""
import json
import threading
import time


class Capture:
    def __init__(self, path=None):
        self._lock = threading.Lock()
        self._entries = []
        self._next = 1
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, proto, direction, local, peer, data, decoded=None, scanner=None, at=None):
        entry = {
            "n": 0,
            "time": time.monotonic() if at is None else at,
            "proto": proto,
            "dir": direction,
            "local": "%s:%d" % local,
            "peer": "%s:%d" % peer,
            "size": len(data),
            "hex": data.hex(),
            "decoded": decoded,
            "scanner": scanner,
        }
        with self._lock:
            entry["n"] = self._next
            self._next += 1
            self._entries.append(entry)
            if self._file:
                self._file.write(json.dumps(entry) + "\n")
                self._file.flush()
        return entry

    def entries(self, since=0, proto=None, direction=None):
        with self._lock:
            return [e for e in self._entries
                    if e["n"] > since and (proto is None or e["proto"] == proto)
                    and (direction is None or e["dir"] == direction)]

    def clear(self):
        with self._lock:
            self._entries = []
