"""Wire formats of the scanner protocol, as the scanner sees them.

All integers are big-endian. The key code marks every datagram and message.
"""
import socket
import struct

KEY_CODE = 0x37309D95

UDP_PORT = 52217
REQ_SEARCH_SIZE = 32
RSP_SEARCH_SIZE = 132
EVENT_SIZE = 48
KEEPALIVE_RSP_SIZE = 12

MODE_SEARCH = 0
MODE_KEEPALIVE = 1

# Event command codes (to the computer's trigger port).
CMD_BUTTON = 0x01
CMD_POWER_OFF = 0x10
CMD_TAKE_OVER = 0x11
CMD_AUTO_POWER_OFF = 0x20
CMD_STANDBY = 0x21
CMD_BATTERY_SAVE = 0x22

PANEL_PRESS = 0x00
PANEL_LONG = 0x20

EVENT_KINDS = {
    # name: (command code, panel)
    "button": (CMD_BUTTON, PANEL_PRESS),
    "long": (CMD_BUTTON, PANEL_LONG),
    "power_off": (CMD_POWER_OFF, 0),
    "take_over": (CMD_TAKE_OVER, 0),
    "auto_power_off": (CMD_AUTO_POWER_OFF, 0),
    "battery_save": (CMD_BATTERY_SAVE, 0),
    "standby": (CMD_STANDBY, 0),
}


def ip_bytes(text):
    return socket.inet_aton(text)


def ip_text(raw):
    return socket.inet_ntoa(raw)


def mac_bytes(text):
    parts = text.replace("-", ":").split(":")
    if len(parts) != 6:
        raise ValueError("MAC address needs six parts: %r" % text)
    return bytes(int(p, 16) for p in parts)


def mac_text(raw):
    return ":".join("%02x" % b for b in raw)


def decode_request(data):
    """A search or keep-alive request (32 bytes) as a dict."""
    out = {"kind": "request", "size": len(data), "valid": len(data) == REQ_SEARCH_SIZE}
    if len(data) < REQ_SEARCH_SIZE:
        out["valid"] = False
        data = data + bytes(REQ_SEARCH_SIZE - len(data))
    key, mode = struct.unpack_from(">II", data, 0)
    out.update({
        "key_code": key,
        "key_ok": key == KEY_CODE,
        "mode": mode,
        "host_ip": ip_text(data[8:12]),
        "host_mac": data[12:20].hex(),
        "constant": struct.unpack_from(">I", data, 20)[0],
        "version": struct.unpack_from(">H", data, 24)[0],
        "reserved": data[26:32].hex(),
    })
    return out


def encode_search_reply(sc, key_code=KEY_CODE):
    """The 132-byte search reply of one scanner record."""
    name = sc.name_bytes()[:64].ljust(64, b"\0")
    model = sc.model.encode("ascii")[:16].ljust(16, b"\0")
    body = struct.pack(">IHHHHIIII", key_code, sc.connect_code, sc.status, sc.version, sc.client_kind,
                       sc.password_flag, 0, sc.port1, sc.port2)
    body = bytearray(body)
    body[16:20] = ip_bytes(sc.advertise_ip or sc.ip)
    body += mac_bytes(sc.mac) + b"\0\0"
    body += struct.pack(">I", sc.mode)
    body += name + model
    body += ip_bytes(sc.holder)
    body += bytes.fromhex(sc.reg_host_id)[:8].ljust(8, b"\0")
    assert len(body) == RSP_SEARCH_SIZE
    return bytes(body)


def encode_keepalive_reply(key_code=KEY_CODE):
    return struct.pack(">III", key_code, MODE_KEEPALIVE, 0)


def encode_event(command, panel=0, seq=0, host_kind=0, key_code=KEY_CODE, scanner_ip=None, scanner_mac=None):
    """A 48-byte event (or standby) datagram."""
    data = bytearray(EVENT_SIZE)
    struct.pack_into(">II", data, 4, key_code, command)
    data[14] = panel & 0xFF
    data[16] = seq & 0xFF
    data[17] = host_kind & 0xFF
    if scanner_ip:
        data[20:24] = ip_bytes(scanner_ip)
    if scanner_mac:
        data[24:30] = mac_bytes(scanner_mac)
    return bytes(data)
