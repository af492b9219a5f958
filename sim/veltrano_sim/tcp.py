"""The scanner's TCP side: the application-control port (reservation,
release, device information, Wi-Fi status, Wi-Fi mode, Wi-Fi tool) and the
scanner-control port (command blocks in 64-byte request headers, answered
with 40-byte reply headers), with a sense queue, pages served by Read, fault
injection and a capture of every request received.

Written from the scanner's side of the protocol: every request is decoded
here by its own layout, not by the client's code.

All integers on the wire are big-endian. Every message starts with its total
length and the key code.
"""

import socket
import struct
import sys
import threading
import time

KEY_CODE = 0x37309D95

# Scramble key and addend the scanner shares with the computer. These are the
# scanner's own settings; a test may change them.
DEFAULT_SCRAMBLE_KEY = b"VeltranoWiFiScan"
DEFAULT_SCRAMBLE_ADDEND = 7

# Reserve statuses (signed).
RESERVE_OK = 0
RESERVE_BAD_PARAMETER = -1
RESERVE_PASSWORD_SETTING = -2
RESERVE_PASSWORD_MISMATCH = -3
RESERVE_HELD_BY_OTHER = -4

# Greeting status of a scanner-control connection from a host that does not
# hold the reservation.
GREETING_NOT_RESERVED = 2

# Sense data (18 bytes, fixed format).
SENSE_KEY_NONE = 0
SENSE_KEY_NOT_READY = 2
SENSE_KEY_MEDIUM = 3
ASC_JAM = 0x8001
ASC_NO_PAPER = 0x8003
ASC_MULTIFEED = 0x8007

# Check conditions a sheet can raise, by name: (sense key, ASC/ASCQ).
SHEET_SENSES = {
    "jam": (SENSE_KEY_MEDIUM, ASC_JAM),
    "cover_open": (SENSE_KEY_MEDIUM, 0x8002),
    "no_paper": (SENSE_KEY_MEDIUM, ASC_NO_PAPER),
    "multifeed": (SENSE_KEY_MEDIUM, ASC_MULTIFEED),
    "carrier_sheet": (SENSE_KEY_MEDIUM, 0x8009),
    "read_stop": (SENSE_KEY_MEDIUM, 0x8020),
    "optical": (4, 0x8006),
    "battery_temperature": (4, 0x8022),
    "hardware": (4, 0x4400),
    "transfer": (11, 0x4800),
    "other": (SENSE_KEY_MEDIUM, 0x3A00),
    "not_ready": (SENSE_KEY_NOT_READY, 0),
}

OPCODE_NAMES = {
    0x12: "Inquiry", 0xE9: "SetPreRead", 0xD4: "SetParams", 0xDB: "SendTable",
    0xD5: "StartJob", 0xD6: "EndJob", 0xE0: "StartPaper", 0x28: "Read",
    0xD8: "CancelScan", 0xD7: "CancelScan", 0xD9: "GetConsumablesInfo",
    0xDA: "ResetConsumablesInfo", 0xC2: "GetHardwareStatus", 0x03: "RequestSense",
    0xE6: "PowerInfo", 0xE2: "Maintenance", 0xE7: "GetScannerInfo",
    0xEA: "ReserveMode", 0xEB: "BatterySaveMode",
}

APP_REQUEST_NAMES = {
    0x11: "reserve", 0x12: "release", 0x13: "device_info", 0x30: "wifi_status",
    0x31: "wifi_mode", 0x40: "wifi_tool",
}

# Requests longer than this are refused (the connection is closed).
MAX_REQUEST = 36 + 65532


def make_sense(key=0, asc=0, eom=False, ili=False):
    """Fixed-format sense data: byte 2 holds EOM (bit 6), ILI (bit 5) and the
    sense key; bytes 12 and 13 the additional sense code and qualifier."""
    b = bytearray(18)
    b[0] = 0x70
    b[2] = (key & 0x0F) | (0x40 if eom else 0) | (0x20 if ili else 0)
    b[7] = 10
    b[12] = (asc >> 8) & 0xFF
    b[13] = asc & 0xFF
    return bytes(b)


def scramble(password, key, addend):
    """The scanner's own rule: each password byte plus key byte plus addend,
    all signed 8-bit, as three decimal digits; zero-filled to 48 bytes."""
    def s8(v):
        return v - 256 if v > 127 else v
    out = b"".join(b"%03d" % (s8(p) + s8(k) + addend) for p, k in zip(password, key))
    return out[:48].ljust(48, b"\0")


def _recv_exact(conn, n):
    buf = bytearray()
    while len(buf) < n:
        chunk = conn.recv(n - len(buf))
        if not chunk:
            return None
        buf += chunk
    return bytes(buf)


class _Drop(Exception):
    """Ends the handling of a connection (closed by the scanner)."""


class TcpScanner:
    """One scanner's two TCP ports.

    settings (all optional, see DEFAULTS): a dict merged over the defaults.
    """

    DEFAULTS = {
        "key_code": KEY_CODE,
        "greeting_status": 0,        # non-zero: every connection is refused
        "scramble_key": DEFAULT_SCRAMBLE_KEY.decode(),
        "scramble_addend": DEFAULT_SCRAMBLE_ADDEND,
        "password": None,            # None: password disabled
        "reserve_status": None,      # forces a reserve status when set
        "min_if_version": 3,
        "wifi_signal": 0x00000042,   # status bytes 0 to 3
        "wifi_b4": 1,
        "wifi_b5": 2,
        "battery_flags": 0x80,       # byte 6: bit 7 battery valid, 6, 5 temperature alarm
        "battery_level": 80,         # byte 7, per cent
        "device_text": "Veltrano Ro310",
        "device_value": 4,
        "vendor": "VELTRANO",
        "product": "Ro310",
        "wifi_tool_reply": None,     # hex text; None echoes the request data
        "hardware_status": None,     # hex text of 32 bytes; None: computed (paper present, multi-feed)
        "vendor_byte_108": 0,        # byte 108 of the vendor inquiry data (0x18: long paper)
        "hardware_bytes": {},        # {"byte index": value} laid over the computed hardware status
                                     #   (the mobile model: 2 bit 7 paper, 4 bit 0 stop request,
                                     #   7 jam detail 0x31/0x5D/0x5E, 17 bit 5 battery temperature, 18)
        "sheets": [],                # one entry per sheet, see _start_paper
    }

    def __init__(self, host="127.0.0.1", scan_port=0, app_port=0, settings=None, log=None,
                 record=None, scanner=None):
        self.host = host
        # Hooks into the shared simulator: its capture and the scanner's
        # search record (holder, where events go).
        self.record = record
        self.scanner = scanner
        self.settings = dict(self.DEFAULTS)
        if settings:
            self.settings.update(settings)
        self.base_settings = dict(self.settings)   # what tcp.reset returns to
        self.log = log or (lambda *a: None)
        self.lock = threading.RLock()
        self.capture = []
        self.faults = []
        self.sense_queue = []
        self.holder = None           # {"ip": text, "host_id": hex}
        self.battery_save = b"\0\0\0\0"
        self.reserve_mode = 0
        self.sheet_index = 0         # sheets fed so far
        self.current = None          # {"front": bytes, "back": bytes, "pos": {0: n, 0x80: n}, "sheet": k}
        self.multifeed_seen = False
        self.job_started = False
        self.last_params = None
        self.last_table = None
        self._conn_seq = 0
        self._open = set()
        self._stop = threading.Event()
        self._servers = []
        self._threads = []
        self.scan_port = self._listen(scan_port, self._serve_scan)
        self.app_port = self._listen(app_port, self._serve_app)

    # ------------------------------------------------------------------
    # life cycle

    def _listen(self, port, handler):
        srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind((self.host, port))
        srv.listen(8)
        srv.settimeout(0.2)
        self._servers.append(srv)
        t = threading.Thread(target=self._accept_loop, args=(srv, handler), daemon=True)
        t.start()
        self._threads.append(t)
        return srv.getsockname()[1]

    def _accept_loop(self, srv, handler):
        while not self._stop.is_set():
            try:
                conn, peer = srv.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self.lock:
                self._conn_seq += 1
                cid = self._conn_seq
                self._open.add(conn)
            t = threading.Thread(target=self._run_conn, args=(handler, conn, peer, cid), daemon=True)
            t.start()

    def _run_conn(self, handler, conn, peer, cid):
        port = "scan" if handler == self._serve_scan else "app"
        self._record(port, cid, "connect", b"")
        try:
            conn.settimeout(None)
            handler(conn, peer, cid)
        except (_Drop, OSError):
            pass
        finally:
            with self.lock:
                self._open.discard(conn)
            try:
                conn.close()
            except OSError:
                pass
            self._record(port, cid, "close", b"")

    def stop(self):
        self._stop.set()
        for s in self._servers:
            try:
                s.close()
            except OSError:
                pass
        with self.lock:
            conns = list(self._open)
        for c in conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close_connections(self):
        """Closes every open connection (power-off, take-over)."""
        with self.lock:
            conns = list(self._open)
        for c in conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # ------------------------------------------------------------------
    # capture and faults

    def _record(self, port, cid, kind, data, **extra):
        entry = {"port": port, "conn": cid, "kind": kind, "time": time.time(), "hex": data.hex()}
        entry.update(extra)
        with self.lock:
            self.capture.append(entry)
        if self.record is not None and kind == "request":
            self.record(port, extra.get("peer"), data, {"port": port, "conn": cid, "name": extra.get("name")})

    READ_KINDS = ("busy", "wrong_ids")

    def _take_fault(self, target, kinds=None, exclude=()):
        """The first armed fault for target (a request or command name, or
        "greeting"), optionally only of the given kinds; its count goes down
        by one. "skip" lets that many matching requests pass first."""
        with self.lock:
            for f in self.faults:
                if f.get("target") != target:
                    continue
                if kinds is not None and f.get("kind") not in kinds:
                    continue
                if f.get("kind") in exclude:
                    continue
                if f.get("skip", 0) > 0:
                    f["skip"] -= 1
                    continue
                f["count"] = f.get("count", 1) - 1
                if f["count"] <= 0:
                    self.faults.remove(f)
                return dict(f)
        return None

    def _send_fault_reply(self, conn, fault, normal):
        """Sends the faulty form of a normal reply. Returns True when the
        connection is to be closed afterwards."""
        kind = fault["kind"]
        if kind == "silence":
            # Never answer; wait until the client gives up and closes.
            while conn.recv(4096):
                pass
            raise _Drop()
        if kind == "drop":
            raise _Drop()
        if kind == "delay":
            # The normal reply, late (a slow mechanism).
            time.sleep(float(fault.get("seconds", 1.0)))
            conn.sendall(normal)
            return False
        if kind == "raw":
            conn.sendall(bytes.fromhex(fault.get("hex", "")))
            return bool(fault.get("close", False))
        if kind == "wrong_length":
            delta = int(fault.get("delta", 1))
            body = bytearray(normal)
            struct.pack_into(">I", body, 0, (len(normal) + delta) & 0xFFFFFFFF)
            if delta > 0:
                body += b"\0" * min(delta, 1 << 20)
            elif delta < 0:
                body = body[:max(4, len(body) + delta)]
            conn.sendall(bytes(body))
            return bool(fault.get("close", False))
        if kind == "repeat_greeting":
            # The connection's greeting once more ("times" times) before the reply.
            greeting = struct.pack(">IIII", 16, self.settings["key_code"], 0, 0)
            conn.sendall(greeting * int(fault.get("times", 1)) + normal)
            return False
        if kind == "key_code":
            body = bytearray(normal)
            struct.pack_into(">I", body, 4, int(fault.get("value", 0x12345678)))
            conn.sendall(bytes(body))
            return False
        if kind == "status":
            body = bytearray(normal)
            struct.pack_into(">I", body, 8, int(fault.get("value", 1)) & 0xFFFFFFFF)
            conn.sendall(bytes(body))
            return False
        if kind == "scanner_status":
            body = bytearray(normal)
            struct.pack_into(">I", body, 12, int(fault.get("value", 2)) & 0xFFFFFFFF)
            if "sense" in fault:
                with self.lock:
                    self.sense_queue.append(bytes.fromhex(fault["sense"]))
            conn.sendall(bytes(body))
            return False
        raise ValueError("unknown fault kind %r" % kind)

    # ------------------------------------------------------------------
    # common framing

    def _greet(self, conn, port, cid, status):
        fault = self._take_fault("greeting")
        greeting = struct.pack(">IIII", 16, self.settings["key_code"], status & 0xFFFFFFFF, 0)
        if fault:
            close = self._send_fault_reply(conn, fault, greeting)
            if close:
                raise _Drop()
        else:
            conn.sendall(greeting)
        return fault

    def _read_request(self, conn, port, cid):
        """One request: its 4-byte length, then the rest. Returns the whole
        request or None at the end of the connection."""
        head = _recv_exact(conn, 4)
        if head is None:
            return None
        (length,) = struct.unpack(">I", head)
        if length < 24 or length > MAX_REQUEST:
            self._record(port, cid, "bad_request", head, length=length)
            raise _Drop()
        rest = _recv_exact(conn, length - 4)
        if rest is None:
            self._record(port, cid, "short_request", head)
            return None
        return head + rest

    # ------------------------------------------------------------------
    # application-control port

    def _serve_app(self, conn, peer, cid):
        self._greet(conn, "app", cid, self.settings["greeting_status"])
        while True:
            req = self._read_request(conn, "app", cid)
            if req is None:
                return
            code = struct.unpack_from(">I", req, 8)[0]
            name = APP_REQUEST_NAMES.get(code, "0x%02x" % code)
            key_ok = struct.unpack_from(">I", req, 4)[0] == self.settings["key_code"]
            if code == 0x40:
                # The tool data travels as a second send; it is part of the
                # request length already read.
                pass
            self._record("app", cid, "request", req, name=name, peer=peer[0])
            if not key_ok:
                continue
            handler = getattr(self, "_app_" + name, None)
            if handler is None:
                continue
            reply = handler(req, peer)
            fault = self._take_fault(name)
            if fault:
                if self._send_fault_reply(conn, fault, reply):
                    return
            else:
                conn.sendall(reply)

    def _app_reply(self, size, status, body=b""):
        msg = bytearray(size)
        struct.pack_into(">IIi", msg, 0, size, self.settings["key_code"], status)
        msg[12:12 + len(body)] = body
        return bytes(msg)

    def _app_reserve(self, req, peer):
        s = self.settings
        status = self._reserve_status(req, peer)
        if s.get("reserve_status") is not None:
            status = int(s["reserve_status"])
        if status == RESERVE_OK:
            with self.lock:
                self.holder = {"ip": peer[0], "host_id": req[108:116].hex()}
            if self.scanner is not None:
                host_ip = socket.inet_ntoa(bytes(req[44:48]))
                self.scanner.update({"holder": host_ip, "host_ip": peer[0],
                                     "trigger_port": struct.unpack_from(">I", req, 48)[0]})
        return self._app_reply(20, status)

    def _reserve_status(self, req, peer):
        s = self.settings
        if len(req) != 128:
            return RESERVE_BAD_PARAMETER
        if_version = struct.unpack_from(">H", req, 32)[0]
        keep_alive = req[34]
        client_kind, pw_mode = struct.unpack_from(">II", req, 36)
        if if_version < s["min_if_version"] or keep_alive == 0 or client_kind > 2 or pw_mode > 1:
            return RESERVE_BAD_PARAMETER
        with self.lock:
            holder = self.holder
        host_id = req[108:116].hex()
        if holder and (holder["ip"] != peer[0] or holder["host_id"] != host_id):
            return RESERVE_HELD_BY_OTHER
        enabled = s.get("password") is not None
        if enabled != (pw_mode == 1):
            return RESERVE_PASSWORD_SETTING
        if enabled:
            want = scramble(s["password"].encode("latin-1"), s["scramble_key"].encode("latin-1"),
                            int(s["scramble_addend"]))
            if bytes(req[52:100]) != want:
                return RESERVE_PASSWORD_MISMATCH
        return RESERVE_OK

    def _is_holder(self, peer):
        with self.lock:
            return self.holder is not None and self.holder["ip"] == peer[0]

    def _app_release(self, req, peer):
        if not self._is_holder(peer):
            return self._app_reply(16, -1)
        with self.lock:
            self.holder = None
        if self.scanner is not None:
            self.scanner.update({"holder": "0.0.0.0"})
        return self._app_reply(16, 0)

    def _app_device_info(self, req, peer):
        s = self.settings
        body = bytearray(100)
        text = s["device_text"].encode("latin-1")[:64]
        body[4:4 + len(text)] = text
        body[68] = s["device_value"] & 0xFF
        return self._app_reply(112, 0 if self._is_holder(peer) else -1, bytes(body))

    def _wifi_block(self):
        s = self.settings
        return struct.pack(">IBBBB", s["wifi_signal"], s["wifi_b4"], s["wifi_b5"],
                           s["battery_flags"] & 0xFF, s["battery_level"] & 0xFF) + b"\0" * 8

    def _app_wifi_status(self, req, peer):
        return self._app_reply(32, 0 if self._is_holder(peer) else -1, b"\0" * 4 + self._wifi_block())

    def _app_wifi_mode(self, req, peer):
        return self._app_reply(16, 0 if self._is_holder(peer) else -1)

    def _app_wifi_tool(self, req, peer):
        data_len = struct.unpack_from(">H", req, 34)[0]
        data = req[36:36 + data_len]
        reply = self.settings.get("wifi_tool_reply")
        out = bytes.fromhex(reply) if reply is not None else bytes(data)
        msg = bytearray(20)
        struct.pack_into(">IIi", msg, 0, 20 + len(out), self.settings["key_code"],
                         0 if self._is_holder(peer) else -1)
        struct.pack_into(">H", msg, 18, len(out))
        return bytes(msg) + out

    # ------------------------------------------------------------------
    # scanner-control port

    def _serve_scan(self, conn, peer, cid):
        status = self.settings["greeting_status"]
        if status == 0 and not self._is_holder(peer):
            status = GREETING_NOT_RESERVED
        self._greet(conn, "scan", cid, status)
        while True:
            req = self._read_request(conn, "scan", cid)
            if req is None:
                return
            if len(req) < 64:
                self._record("scan", cid, "bad_request", req)
                raise _Drop()
            cdb_len, data_in, data_out = struct.unpack_from(">III", req, 32)
            cdb = req[48:48 + min(cdb_len, 16)]
            op = cdb[0] if cdb else 0
            name = OPCODE_NAMES.get(op, "0x%02x" % op)
            self._record("scan", cid, "request", req, name=name, peer=peer[0],
                         data_in=data_in, data_out=data_out)
            if struct.unpack_from(">I", req, 4)[0] != self.settings["key_code"]:
                continue
            if len(req) != 64 + data_out:
                reply = self._scan_reply(0, 2, b"")
                self._queue_sense(make_sense(5, 0x2400))
            else:
                reply = self._dispatch(op, cdb, req[64:], data_in)
            fault = self._take_fault(name, exclude=self.READ_KINDS)
            if fault:
                if fault["kind"] == "drop_mid":
                    keep = int(fault.get("bytes", len(reply) // 2))
                    conn.sendall(reply[:keep])
                    raise _Drop()
                if self._send_fault_reply(conn, fault, reply):
                    return
            else:
                conn.sendall(reply)

    def _scan_reply(self, status, scanner_status, data, more=b""):
        head = struct.pack(">IIII", 40 + len(data) + len(more), self.settings["key_code"], status, scanner_status)
        return b"".join((head, b"\0" * 24, data, more))

    def _queue_sense(self, sense):
        with self.lock:
            self.sense_queue.append(sense)

    def _check(self, sense, data=b""):
        self._queue_sense(sense)
        return self._scan_reply(0, 2, data)

    def _dispatch(self, op, cdb, data_out, data_in):
        cdb = bytes(cdb) + b"\0" * (16 - len(cdb))
        if op == 0x03:
            with self.lock:
                sense = self.sense_queue.pop(0) if self.sense_queue else make_sense()
            return self._scan_reply(0, 0, sense[:data_in].ljust(data_in, b"\0"))
        if op == 0x12:
            return self._scan_reply(0, 0, self._inquiry(cdb[1] & 1, cdb[2], cdb[4]))
        if op in (0xD8, 0xD7):
            with self.lock:
                self.current = None
            return self._scan_reply(0, 0, b"")
        if op == 0xD4:
            with self.lock:
                self.last_params = bytes(data_out)
            if cdb[4] not in (0x50, 0x80, 0xB0) or len(data_out) != cdb[4]:
                return self._check(make_sense(5, 0x2400))
            return self._scan_reply(0, 0, b"")
        if op == 0xDB:
            if len(data_out) != 266:
                return self._check(make_sense(5, 0x2400))
            with self.lock:
                self.last_table = bytes(data_out)
            return self._scan_reply(0, 0, b"")
        if op == 0xD5:
            with self.lock:
                self.job_started = True
            return self._scan_reply(0, 0, b"\0" * data_in)
        if op == 0xD6:
            with self.lock:
                self.job_started = False
                self.current = None
            return self._scan_reply(0, 0, b"")
        if op == 0xE0:
            return self._start_paper()
        if op == 0x28:
            if cdb[2] != 0:
                # Image information: data type in byte 2, size in byte 8.
                return self._scan_reply(0, 0, b"\0" * data_in)
            return self._read(cdb, data_in)
        if op == 0xC2:
            return self._scan_reply(0, 0, self._hardware_status()[:data_in].ljust(data_in, b"\0"))
        if op == 0xEB:
            if cdb[2] == 1:
                return self._scan_reply(0, 0, self.battery_save[:data_in].ljust(data_in, b"\0"))
            with self.lock:
                self.battery_save = bytes(data_out[:4]).ljust(4, b"\0")
            return self._scan_reply(0, 0, b"")
        if op == 0xEA:
            if cdb[2] == 1:
                return self._scan_reply(0, 0, bytes([self.reserve_mode, 0]))
            self.reserve_mode = data_out[0] if data_out else 0
            return self._scan_reply(0, 0, b"\0" * data_in)
        # Every other command: good status and zero data of the asked size.
        return self._scan_reply(0, 0, b"\0" * data_in)

    def _inquiry(self, evpd, page, alloc):
        s = self.settings
        if evpd == 0:
            d = bytearray(96)
            d[0] = 0x06            # scanner device
            d[4] = 91
            d[8:16] = s["vendor"].encode("latin-1")[:8].ljust(8, b" ")
            d[16:32] = s["product"].encode("latin-1")[:16].ljust(16, b" ")
            d[32:36] = b"0100"
        else:
            d = bytearray(112)
            d[0] = 0x06
            d[1] = page
            d[3] = 108
            d[108] = int(s.get("vendor_byte_108", 0)) & 0xFF   # 0x18: long paper
        return bytes(d[:alloc]).ljust(alloc, b"\0") if alloc else bytes(d)

    def _hardware_status(self):
        s = self.settings
        if s.get("hardware_status"):
            return bytes.fromhex(s["hardware_status"]).ljust(32, b"\0")[:32]
        d = bytearray(32)
        with self.lock:
            remaining = len(s["sheets"]) - self.sheet_index
            mf = self.multifeed_seen
            fed = s["sheets"][self.sheet_index - 1] if 0 < self.sheet_index <= len(s["sheets"]) else {}
        if remaining > 0:
            d[2] |= 0x80
        if mf:
            d[6] |= 0x01
            d[7] = 0x55
        # Fixed bytes of the settings, then those of the sheet fed last.
        for overlay in (s.get("hardware_bytes") or {}, fed.get("hardware") or {}):
            for index, value in overlay.items():
                d[int(index)] = int(value) & 0xFF
        return bytes(d)

    @staticmethod
    def _sense_of(name):
        if name in SHEET_SENSES:
            key, asc = SHEET_SENSES[name]
            return make_sense(key, asc)
        return bytes.fromhex(name)   # 18 bytes of sense data as hex text

    def _start_paper(self):
        """Feeds the next sheet. A sheet entry:
          "front"/"back": hex image, or "front_file"/"back_file": a page file;
              an absent or empty side is a blank side (sent as no data);
          "jam": true           the front side jams at once;
          "multifeed": true     the hardware status reports a multi-feed after the front;
          "start_sense": name   StartPaper fails with that check condition;
          "fail": {"side": "front"|"back", "sense": name, "at": bytes}
                                the side fails with the check condition after that many bytes;
          "end": "eom" | "ili" | "none" | "status"
                                how each side ends: EOM (default), ILI, a check without
                                either, or a non-zero StatusCode on the last piece;
          "hardware": {"index": value}   hardware-status bytes while this sheet is the last fed.
        A name of a check condition is a key of SHEET_SENSES or 18 bytes of hex."""
        s = self.settings
        with self.lock:
            self.multifeed_seen = False
            if self.sheet_index >= len(s["sheets"]):
                self.current = None
                return self._check(make_sense(SENSE_KEY_MEDIUM, ASC_NO_PAPER))
            sheet = s["sheets"][self.sheet_index]
            self.sheet_index += 1
            if sheet.get("start_sense"):
                self.current = None
                return self._check(self._sense_of(sheet["start_sense"]))
            fail = dict(sheet.get("fail") or {})
            if sheet.get("jam"):
                fail = {"side": "front", "sense": "jam", "at": 0}
            self.current = {
                "sheet": self.sheet_index,
                0x00: self._side(sheet, "front"),
                0x80: self._side(sheet, "back"),
                "pos": {0x00: 0, 0x80: 0},
                "fail": fail,
                "end": sheet.get("end", "eom"),
                "multifeed": bool(sheet.get("multifeed")),
            }
        return self._scan_reply(0, 0, b"")

    _page_cache = {}

    @classmethod
    def _side(cls, sheet, name):
        """A side's image: the page file named by "<side>_file" (read once and
        kept, a stack repeats its pages), or hex text."""
        path = sheet.get(name + "_file")
        if path:
            data = cls._page_cache.get(path)
            if data is None:
                with open(path, "rb") as f:
                    data = f.read()
                if len(cls._page_cache) > 64:
                    cls._page_cache.clear()
                cls._page_cache[path] = data
            return data
        return bytes.fromhex(sheet.get(name, ""))

    def _read(self, cdb, data_in):
        side = cdb[5]
        block = (cdb[6] << 16) | (cdb[7] << 8) | cdb[8]
        ids = bytes([cdb[10], cdb[11]])
        fault = self._take_fault("Read", kinds=self.READ_KINDS)
        if fault and fault["kind"] == "busy":
            return self._scan_reply(0, 8, ids + b"\0" * 32)
        wrong = fault is not None and fault["kind"] == "wrong_ids"
        with self.lock:
            cur = self.current
            if cur is None or side not in (0x00, 0x80):
                return self._check(make_sense(5, 0x2C00), ids)
            data = cur[side]
            pos = cur["pos"][side]
            fail = cur["fail"]
            limit = len(data)
            failing = fail and {"front": 0x00, "back": 0x80}.get(fail.get("side", "front")) == side
            if failing:
                limit = min(limit, int(fail.get("at", 0)))
                if pos >= limit:
                    self.current = None
                    return self._check(self._sense_of(fail.get("sense", "jam")), ids)
            piece = memoryview(data)[pos:min(pos + min(block, data_in), limit)]
            if wrong:
                bad = bytes([(ids[0] + 1) & 0xFF, ids[1]])
                return self._scan_reply(0, 0, bad, piece)
            cur["pos"][side] = pos + len(piece)
            if cur["pos"][side] < len(data):
                return self._scan_reply(0, 0, ids, piece)
            if cur["multifeed"] and side == 0x00:
                self.multifeed_seen = True
            end = cur["end"]
            if end == "status":
                return self._scan_reply(1, 0, ids, piece)
            if end == "none":
                self._queue_sense(make_sense(SENSE_KEY_NONE, 0))
                return self._scan_reply(0, 2, ids, piece)
            self._queue_sense(make_sense(SENSE_KEY_NONE, 0, eom=(end != "ili"), ili=(end == "ili")))
            return self._scan_reply(0, 2, ids, piece)

    # ------------------------------------------------------------------
    # control commands (called through the simulator's control channel)

    def control(self, cmd, args):
        """Handles one "tcp.*" control command; returns a JSON-able reply."""
        if cmd == "tcp.ports":
            return {"scan_port": self.scan_port, "app_port": self.app_port}
        if cmd == "tcp.set":
            with self.lock:
                self.settings.update(args)
            return {}
        if cmd == "tcp.add_sheets":
            # More paper on the feeder (the next document of a continuous scan).
            with self.lock:
                self.settings["sheets"] = list(self.settings["sheets"]) + list(args.get("sheets", []))
            return {"sheets": len(self.settings["sheets"])}
        if cmd == "tcp.fault":
            with self.lock:
                self.faults.append(dict(args))
            return {}
        if cmd == "tcp.clear_faults":
            with self.lock:
                self.faults = []
            return {}
        if cmd == "tcp.sense":
            self._queue_sense(bytes.fromhex(args["hex"]))
            return {}
        if cmd == "tcp.capture":
            since = int(args.get("since", 0))
            with self.lock:
                return {"entries": self.capture[since:], "next": len(self.capture)}
        if cmd == "tcp.clear_capture":
            with self.lock:
                self.capture = []
            return {}
        if cmd == "tcp.state":
            with self.lock:
                return {
                    "holder": self.holder, "sheet_index": self.sheet_index,
                    "job_started": self.job_started,
                    "battery_save": self.battery_save.hex(),
                    "params": self.last_params.hex() if self.last_params else None,
                    "table": self.last_table.hex() if self.last_table else None,
                    "open_connections": len(self._open),
                    "faults_left": len(self.faults),
                }
        if cmd == "tcp.reset":
            with self.lock:
                self.holder = None
                self.sheet_index = 0
                self.current = None
                self.sense_queue = []
                self.faults = []
                self.capture = []
                self.settings = dict(self.base_settings)
                self.settings.update(args)
            if self.scanner is not None:
                self.scanner.update({"holder": "0.0.0.0"})
            self.close_connections()
            return {}
        if cmd == "tcp.set_holder":
            with self.lock:
                self.holder = args.get("holder")
            return {}
        if cmd == "tcp.close_connections":
            self.close_connections()
            return {}
        raise KeyError(cmd)


# ----------------------------------------------------------------------------
# Hook into the simulator (sim/scanner_sim.py): every configured scanner gets
# its two TCP ports at its own address, and the control channel the "tcp.*"
# commands. A request names the scanner by "scanner" (index, default 0) and
# carries the command's arguments in "args" (or at its top level); the reply
# holds them in "result".

class TcpService:
    def __init__(self, sim):
        self.sim = sim
        self.ports = {}
        # Settings of the TCP side from the configuration: "tcp" is one object
        # for every scanner or a list with one object per scanner.
        cfg = sim.config.get("tcp", {})
        for sc in sim.scanners:
            settings = cfg[sc.index] if isinstance(cfg, list) and sc.index < len(cfg) else \
                (cfg if isinstance(cfg, dict) else {})
            try:
                self.ports[sc.index] = TcpScanner(sc.ip, int(sc.port1), int(sc.port2), settings=settings,
                                                  scanner=sc, record=self._recorder(sc))
            except OSError as e:
                # The UDP side keeps working without this scanner's TCP ports.
                sys.stderr.write("scanner %d: no TCP ports at %s (%s)\n" % (sc.index, sc.ip, e))

    def _recorder(self, sc):
        def record(port, peer_ip, data, decoded):
            local = (sc.ip, int(sc.port1 if port == "scan" else sc.port2))
            self.sim.capture.add("tcp", "in", local, (peer_ip or "0.0.0.0", 0), data, decoded=decoded,
                                 scanner=sc.index)
        return record

    def start(self):
        pass

    def stop(self):
        for t in self.ports.values():
            t.stop()

    def command(self, sim, req):
        index = int(req.get("scanner", 0))
        if index not in self.ports:
            raise ValueError("no scanner %d" % index)
        args = req.get("args")
        if args is None:
            args = {k: v for k, v in req.items() if k not in ("cmd", "scanner")}
        return {"result": self.ports[index].control(req["cmd"], args)}


TCP_COMMANDS = ("tcp.ports", "tcp.set", "tcp.add_sheets", "tcp.fault", "tcp.clear_faults", "tcp.sense", "tcp.capture",
                "tcp.clear_capture", "tcp.state", "tcp.reset", "tcp.set_holder", "tcp.close_connections")


def attach(sim):
    service = TcpService(sim)
    sim.add_service(service)
    for name in TCP_COMMANDS:
        sim.commands[name] = service.command
    return service
