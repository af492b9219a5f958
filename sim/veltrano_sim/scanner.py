"""One simulated scanner: its search record and its behaviour switches."""
import threading

from . import wire

# Fields a configuration or the control channel may set, with defaults.
DEFAULTS = {
    "name": "Veltrano Scanner",
    "name_encoding": "cp1252",   # the computer's ANSI code page
    "name_hex": None,            # raw name bytes instead of name/name_encoding
    "model": "Veltrano Ro740",   # or "Veltrano Ro310"
    "ip": "198.18.0.2",
    "advertise_ip": None,        # IpAddr field of the search reply (default: ip)
    "mac": "02:00:5e:00:00:02",
    "mode": 1,                   # 1 free .. 5
    "holder": "0.0.0.0",         # computer that holds the scanner
    "version": 5,
    "status": 0,
    "connect_code": 0,
    "client_kind": 0,
    "password_flag": 1,
    "port1": 53218,
    "port2": 53219,
    "reg_host_id": "0000000000000000",
    # Behaviour.
    "answer_search": True,
    "reply_delay": 0.0,          # seconds before a search reply goes out
    "reply_copies": 1,           # search replies sent per request
    "reply_size": wire.RSP_SEARCH_SIZE,  # bytes of the search reply datagram
    "reply_key": wire.KEY_CODE,
    "reply_from_ip": None,       # send search and keep-alive replies from this address
    "keepalive_muted": False,
    "keepalive_reply_size": wire.KEEPALIVE_RSP_SIZE,
    # Where events go (set by the control channel or by a reservation).
    "host_ip": None,
    "trigger_port": 55275,
}


class Scanner:
    def __init__(self, index, **fields):
        unknown = set(fields) - set(DEFAULTS)
        if unknown:
            raise ValueError("unknown scanner fields: %s" % ", ".join(sorted(unknown)))
        self.index = index
        self.lock = threading.Lock()
        for key, value in DEFAULTS.items():
            setattr(self, key, fields.get(key, value))
        self.event_seq = 0

    def update(self, fields):
        unknown = set(fields) - set(DEFAULTS)
        if unknown:
            raise ValueError("unknown scanner fields: %s" % ", ".join(sorted(unknown)))
        with self.lock:
            for key, value in fields.items():
                setattr(self, key, value)

    def name_bytes(self):
        if self.name_hex is not None:
            return bytes.fromhex(self.name_hex)
        return self.name.encode(self.name_encoding)

    def next_seq(self):
        with self.lock:
            self.event_seq = (self.event_seq + 1) & 0xFF
            return self.event_seq

    def as_dict(self):
        out = {key: getattr(self, key) for key in DEFAULTS}
        out["index"] = self.index
        out["event_seq"] = self.event_seq
        return out
