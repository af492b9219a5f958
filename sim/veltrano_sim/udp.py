"""The scanners' UDP side: search and keep-alive responder, event sender.

Each scanner owns a socket bound to its own address at the scanner UDP
port, so its replies and events carry its own source address. With
broadcast on, one more socket bound to the wildcard address receives the
computer's directed broadcasts; every scanner answers a broadcast search.
"""
import selectors
import socket
import struct
import threading
import time

from . import wire


def _bind_udp(ip, port, broadcast=False, shared=True):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # Shared only beside the wildcard socket; otherwise a second simulator
    # on the same address fails to start instead of stealing datagrams.
    if shared:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if broadcast:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # The kernel stamps each datagram as it arrives, so the capture's times
    # do not depend on when this thread gets to read it.
    s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    s.bind((ip, port))
    return s


SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)


def _recv_stamped(sock):
    """One datagram, its sender and its arrival on the monotonic clock."""
    data, ancdata, _flags, peer = sock.recvmsg(65536, socket.CMSG_SPACE(16))
    arrived = time.monotonic()
    for level, kind, value in ancdata:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(value) >= 16:
            sec, nsec = struct.unpack("qq", value[:16])
            age = time.time() - (sec + nsec / 1e9)
            arrived -= max(0.0, age)
    return data, peer, arrived


class UdpService:
    def __init__(self, sim, port=wire.UDP_PORT, broadcast=True):
        self.sim = sim
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.sockets = {}          # scanner index -> socket
        self.wildcard = None
        self._stop = threading.Event()
        for sc in sim.scanners:
            s = _bind_udp(sc.ip, port, shared=broadcast)
            self.sockets[sc.index] = s
            self.selector.register(s, selectors.EVENT_READ, sc)
        if broadcast:
            self.wildcard = _bind_udp("0.0.0.0", port, broadcast=True)
            self.selector.register(self.wildcard, selectors.EVENT_READ, None)
        self.thread = threading.Thread(target=self._run, name="udp", daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self._stop.set()
        self.thread.join(timeout=5)
        for s in list(self.sockets.values()) + ([self.wildcard] if self.wildcard else []):
            s.close()

    # -- receiving -----------------------------------------------------------
    def _run(self):
        while not self._stop.is_set():
            for key, _ in self.selector.select(timeout=0.2):
                sock = key.fileobj
                try:
                    data, peer, arrived = _recv_stamped(sock)
                except OSError:
                    continue
                self._handle(sock, key.data, data, peer, arrived)

    def _handle(self, sock, scanner, data, peer, arrived=None):
        decoded = wire.decode_request(data)
        local = sock.getsockname()
        self.sim.capture.add("udp", "in", local, peer, data, decoded,
                             scanner=scanner.index if scanner else None, at=arrived)
        if not decoded["key_ok"] or not decoded["valid"]:
            return
        targets = [scanner] if scanner else list(self.sim.scanners)
        for sc in targets:
            if decoded["mode"] == wire.MODE_SEARCH:
                self._answer_search(sc, peer)
            elif decoded["mode"] == wire.MODE_KEEPALIVE:
                self._answer_keepalive(sc, peer, decoded)

    def _answer_search(self, sc, peer):
        if not sc.answer_search:
            return
        reply = wire.encode_search_reply(sc, key_code=sc.reply_key)
        size = int(sc.reply_size)
        reply = reply[:size] if size <= len(reply) else reply + bytes(size - len(reply))
        for _ in range(int(sc.reply_copies)):
            if sc.reply_delay:
                timer = threading.Timer(float(sc.reply_delay), self._reply, (sc, peer, reply))
                timer.daemon = True
                timer.start()
            else:
                self._reply(sc, peer, reply)

    def _answer_keepalive(self, sc, peer, decoded):
        if not sc.host_ip:
            sc.host_ip = decoded["host_ip"]
        if sc.keepalive_muted:
            return
        reply = wire.encode_keepalive_reply(sc.reply_key)
        size = int(sc.keepalive_reply_size)
        reply = reply[:size] if size <= len(reply) else reply + bytes(size - len(reply))
        self._reply(sc, peer, reply)

    def _reply(self, sc, peer, data):
        if sc.reply_from_ip and sc.reply_from_ip != sc.ip:
            self.send_from(sc.reply_from_ip, 0, peer, data, {"kind": "reply", "scanner": sc.index})
        else:
            self.send(sc, peer, data)

    # -- sending ---------------------------------------------------------------
    def send(self, sc, peer, data, decoded=None):
        sock = self.sockets[sc.index]
        sock.sendto(data, peer)
        self.sim.capture.add("udp", "out", sock.getsockname(), peer, data, decoded, scanner=sc.index)

    def send_event(self, sc, kind="button", host_kind=0, panel=None, command=None, seq=None, to=None,
                   from_ip=None):
        """Sends one event datagram; returns the sequence number used."""
        if kind == "raw":
            code, default_panel = int(command), 0
        else:
            code, default_panel = wire.EVENT_KINDS[kind]
        if seq is None:
            seq = sc.next_seq()
        if to:
            host, port = to.rsplit(":", 1)
            peer = (host, int(port))
        else:
            if not sc.host_ip:
                raise ValueError("scanner %d has no host to send events to" % sc.index)
            peer = (sc.host_ip, int(sc.trigger_port))
        data = wire.encode_event(code, panel if panel is not None else default_panel, seq, host_kind,
                                 scanner_ip=sc.ip if code == wire.CMD_STANDBY else None,
                                 scanner_mac=sc.mac if code == wire.CMD_STANDBY else None)
        decoded = {"kind": "event", "command": code, "panel": data[14], "seq": seq, "host_kind": host_kind}
        if from_ip and from_ip != sc.ip:
            self.send_from(from_ip, 0, peer, data, decoded)
        else:
            self.send(sc, peer, data, decoded)
        return seq

    def send_from(self, ip, port, peer, data, decoded=None):
        """Sends a datagram from any local address (for foreign senders)."""
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((ip, port))
            s.sendto(data, peer)
            self.sim.capture.add("udp", "out", s.getsockname(), peer, data, decoded)
        finally:
            s.close()
