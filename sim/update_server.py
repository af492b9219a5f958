#!/usr/bin/env python3
"""The update server's stand-in for the updater's tests: a small HTTP and HTTPS
server on loopback (standard library only).

It serves the files below --root (update lists, licence texts, response files,
installers) and generated installers of any size, answers "Range: bytes=N-"
with 206, takes the new-software POST, and plays faults chosen by the path:

    /f/<fault>[,<fault>...]/<path>

    slow=MS        sleep MS milliseconds before each 64 KiB of the body
    cut=N          send the headers of the whole body, then only N bytes, then close
    len=N          announce Content-Length N whatever the body is
    nolen          no Content-Length; the body ends when the connection closes
    status=CODE    answer CODE (404, 500, ...) with a short HTML page
    to=http|https  redirect (302) to the same <path> on the other scheme's port
    norange        answer 200 with the whole body even to a Range request
    rangeoff=K     a 206 whose Content-Range starts K bytes after the asked start
    rangetotal=T   a 206 whose Content-Range announces the total T
    html           an HTML page in place of the file's contents

<path> is either a file below --root or gen/<bytes>/<name>, a body of that many
bytes that is the same for every request (so a resumed file can be compared).
A POST is answered like a GET of its path; its body is kept in the log.

Every request is one JSON line in <state>/requests.jsonl: method, path,
headers, body, status, bytes (of the body sent), server (which listener).

A forwarding proxy (--proxy-user/--proxy-pass) asks for Basic authentication
(407) and tunnels CONNECT; the fault "p400" in an address makes it answer the
first authenticated request for that address with 400.

The ports are written to <state>/ports.json once every listener is up. The
server ends itself after --idle seconds without a request.
"""
import argparse
import base64
import hashlib
import http.client
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

CHUNK = 64 * 1024
PATTERN = b"".join(hashlib.sha256(b"veltrano-update-%d" % i).digest() for i in range(32771 // 32 + 1))[:32771]


class State:
    def __init__(self, root, state_dir, idle):
        self.root = os.path.realpath(root)
        self.state_dir = state_dir
        self.idle = idle
        self.ports = {}
        self.last = time.monotonic()
        self.busy = 0
        self.lock = threading.Lock()
        self.log_path = os.path.join(state_dir, "requests.jsonl")
        self.proxy_user = None
        self.proxy_pass = None
        self.p400_done = set()

    def touch(self, delta=0):
        with self.lock:
            self.last = time.monotonic()
            self.busy += delta

    def log(self, record):
        line = json.dumps(record, ensure_ascii=False)
        with self.lock:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(line + "\n")


STATE = None


def generated(offset, count):
    """count bytes of the generated body from offset."""
    out = bytearray()
    n = len(PATTERN)
    while count > 0:
        start = offset % n
        take = min(count, n - start)
        out += PATTERN[start:start + take]
        offset += take
        count -= take
    return bytes(out)


def parse_faults(path):
    faults = {}
    if path.startswith("/f/"):
        rest = path[3:]
        spec, _, tail = rest.partition("/")
        for item in spec.split(","):
            if not item:
                continue
            key, _, value = item.partition("=")
            faults[key] = value
        path = "/" + tail
    return faults, path


class Body:
    """A body source: a file below the root or a generated body."""

    def __init__(self, size, reader):
        self.size = size
        self.reader = reader

    def read(self, offset, count):
        return self.reader(offset, count)


def find_body(path):
    path = urllib.parse.unquote(path.split("?", 1)[0].split("#", 1)[0])
    parts = [p for p in path.split("/") if p]
    if len(parts) >= 3 and parts[0] == "gen" and parts[1].isdigit():
        size = int(parts[1])
        return Body(size, generated)
    full = os.path.realpath(os.path.join(STATE.root, *parts)) if parts else STATE.root
    if not full.startswith(STATE.root + os.sep) or not os.path.isfile(full):
        return None
    size = os.path.getsize(full)

    def reader(offset, count, full=full):
        with open(full, "rb") as f:
            f.seek(offset)
            return f.read(count)

    return Body(size, reader)


class UpdateHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VeltranoUpdateStandIn/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.answer(b"")

    def do_HEAD(self):
        self.answer(b"", head=True)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.answer(body)

    def answer(self, request_body, head=False):
        STATE.touch(+1)
        record = {
            "server": self.server.name,
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": request_body.decode("latin-1"),
            "status": 0,
            "bytes": 0,
        }
        try:
            self.respond(record, head)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
        finally:
            STATE.log(record)
            STATE.touch(-1)

    def send_page(self, record, code, text):
        page = ("<html><head><title>%d</title></head><body>%s</body></html>" % (code, text)).encode()
        record["status"] = code
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)
        record["bytes"] = len(page)

    def respond(self, record, head):
        faults, path = parse_faults(self.path)
        if "status" in faults:
            self.send_page(record, int(faults["status"]), "fault")
            return
        if "to" in faults:
            scheme = faults["to"]
            port = STATE.ports["http" if scheme == "http" else "https"]
            location = "%s://localhost:%d%s" % (scheme, port, path)
            record["status"] = 302
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "html" in faults:
            self.send_page(record, 200, "<p>Maintenance</p>")
            return
        body = find_body(path)
        if body is None:
            self.send_page(record, 404, "not found")
            return

        start = 0
        status = 200
        rng = self.headers.get("Range")
        if rng and "norange" not in faults:
            spec = rng.strip()
            if spec.startswith("bytes=") and spec.endswith("-") and spec[6:-1].isdigit():
                start = int(spec[6:-1])
                if start >= body.size:
                    record["status"] = 416
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % body.size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        count = body.size - start
        record["status"] = status
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if status == 206:
            shown_start = start + int(faults.get("rangeoff", "0"))
            total = int(faults.get("rangetotal", str(body.size)))
            self.send_header("Content-Range", "bytes %d-%d/%d" % (shown_start, body.size - 1, total))
        if "nolen" in faults:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", faults.get("len", str(count)))
        self.end_headers()
        if head:
            return
        announced = int(faults.get("len", str(count)))
        limit = count
        if "cut" in faults:
            limit = min(limit, int(faults["cut"]))
        if "len" in faults:
            # Never more than announced: a keep-alive peer would take it for the next answer.
            limit = min(limit, announced)
        slow = int(faults.get("slow", "0")) / 1000.0
        sent = 0
        while sent < limit:
            if slow:
                time.sleep(slow)
            n = min(CHUNK, limit - sent)
            self.wfile.write(body.read(start + sent, n))
            sent += n
            record["bytes"] = sent
            STATE.touch()
        self.wfile.flush()
        if "nolen" not in faults and sent < announced:
            # A body shorter than announced ends with the connection.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def authorised(self):
        value = self.headers.get("Proxy-Authorization", "")
        if not value.startswith("Basic "):
            return False
        try:
            user, _, password = base64.b64decode(value[6:]).decode("utf-8").partition(":")
        except ValueError:
            return False
        return user == STATE.proxy_user and password == STATE.proxy_pass

    def refuse(self, record, code, extra=None):
        page = b"<html><body>proxy</body></html>"
        record["status"] = code
        self.send_response(code)
        if extra:
            for k, v in extra.items():
                self.send_header(k, v)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def handle_any(self):
        STATE.touch(+1)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 and self.command != "CONNECT" else b""
        record = {
            "server": "proxy",
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("latin-1"),
            "status": 0,
            "bytes": 0,
        }
        try:
            if not self.authorised():
                self.refuse(record, 407, {"Proxy-Authenticate": 'Basic realm="update proxy"'})
                return
            if "/f/p400" in self.path and self.path not in STATE.p400_done:
                STATE.p400_done.add(self.path)
                self.refuse(record, 400)
                return
            if self.command == "CONNECT":
                self.tunnel(record)
            else:
                self.forward(record, body)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True
        finally:
            STATE.log(record)
            STATE.touch(-1)

    do_GET = do_POST = do_HEAD = do_CONNECT = handle_any

    def forward(self, record, body):
        url = urllib.parse.urlsplit(self.path)
        conn = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=60)
        target = url.path or "/"
        if url.query:
            target += "?" + url.query
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("proxy-authorization", "proxy-connection", "connection")}
        conn.request(self.command, target, body=body or None, headers=headers)
        resp = conn.getresponse()
        data = resp.read()
        record["status"] = resp.status
        self.send_response(resp.status)
        for k, v in resp.getheaders():
            if k.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        record["bytes"] = len(data)
        conn.close()

    def tunnel(self, record):
        host, _, port = self.path.rpartition(":")
        upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=60)
        record["status"] = 200
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        while True:
            readable, _, _ = select.select(sockets, [], [], 60)
            if not readable:
                break
            done = False
            for s in readable:
                data = s.recv(CHUNK)
                if not data:
                    done = True
                    break
                (upstream if s is self.connection else self.connection).sendall(data)
                if s is upstream:
                    record["bytes"] += len(data)
            if done:
                break
        upstream.close()
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, name, family, address, handler, context=None):
        self.address_family = family
        self.name = name
        self.context = context
        super().__init__(address, handler, bind_and_activate=False)
        if family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        self.server_bind()
        self.server_activate()

    def get_request(self):
        sock, addr = self.socket.accept()
        if self.context is not None:
            sock.settimeout(30)
            try:
                sock = self.context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                sock.close()
                raise OSError("handshake failed")
        return sock, addr

    def handle_error(self, request, client_address):
        pass


def listen(name, handler, context=None):
    """A listener on 127.0.0.1 and, when the system has it, on ::1 with the same port."""
    servers = [Server(name, socket.AF_INET, ("127.0.0.1", 0), handler, context)]
    port = servers[0].server_address[1]
    try:
        servers.append(Server(name, socket.AF_INET6, ("::1", port), handler, context))
    except OSError:
        pass
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    return port


def tls_context(certs, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certs, name + ".crt"), os.path.join(certs, name + ".key"))
    return ctx


def main():
    global STATE
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True, help="folder of the served files")
    ap.add_argument("--state", required=True, help="folder for ports.json and requests.jsonl")
    ap.add_argument("--certs", help="folder of the test certificates (https listeners)")
    ap.add_argument("--idle", type=float, default=120.0, help="seconds without a request before it ends")
    ap.add_argument("--proxy-user")
    ap.add_argument("--proxy-pass")
    args = ap.parse_args()

    os.makedirs(args.state, exist_ok=True)
    STATE = State(args.root, args.state, args.idle)
    open(STATE.log_path, "w").close()
    STATE.ports["http"] = listen("http", UpdateHandler)
    if args.certs:
        for name, cert in (("https", "good"), ("https_untrusted", "untrusted"),
                           ("https_wronghost", "wronghost"), ("https_expired", "expired")):
            STATE.ports[name] = listen(name, UpdateHandler, tls_context(args.certs, cert))
    if args.proxy_user:
        STATE.proxy_user, STATE.proxy_pass = args.proxy_user, args.proxy_pass or ""
        STATE.ports["proxy"] = listen("proxy", ProxyHandler)
    tmp = os.path.join(args.state, "ports.json.tmp")
    with open(tmp, "w") as f:
        json.dump(STATE.ports, f)
    os.replace(tmp, os.path.join(args.state, "ports.json"))
    print(json.dumps(STATE.ports), flush=True)

    while True:
        time.sleep(0.5)
        with STATE.lock:
            idle = STATE.busy == 0 and time.monotonic() - STATE.last > STATE.idle
        if idle:
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
