"""Control channel: newline-delimited JSON requests and replies.

Listens on Unix sockets (reachable across network namespaces) and TCP
endpoints. Each request is one JSON object with a "cmd" field; the reply is
one JSON object with "ok" and the command's results, or "error".
"""
import json
import os
import socket
import socketserver
import threading


class _Handler(socketserver.StreamRequestHandler):
    def handle(self):
        for line in self.rfile:
            line = line.strip()
            if not line:
                continue
            try:
                request = json.loads(line)
                reply = self.server.sim.dispatch(request)
                reply.setdefault("ok", True)
            except Exception as exc:  # a bad request never stops the simulator
                reply = {"ok": False, "error": "%s: %s" % (type(exc).__name__, exc)}
            self.wfile.write((json.dumps(reply) + "\n").encode("utf-8"))
            self.wfile.flush()


class _TcpServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class _UnixServer(socketserver.ThreadingUnixStreamServer):
    daemon_threads = True


class ControlServer:
    def __init__(self, sim, endpoints):
        self.sim = sim
        self.servers = []
        self.addresses = []
        for ep in endpoints:
            kind, _, rest = ep.partition(":")
            if kind == "unix":
                if os.path.exists(rest):
                    os.unlink(rest)
                srv = _UnixServer(rest, _Handler)
                self.addresses.append("unix:" + rest)
            elif kind == "tcp":
                host, port = rest.rsplit(":", 1)
                srv = _TcpServer((host, int(port)), _Handler)
                self.addresses.append("tcp:%s:%d" % srv.server_address)
            else:
                raise ValueError("control endpoint must be unix:PATH or tcp:HOST:PORT, not %r" % ep)
            srv.sim = sim
            self.servers.append(srv)
        self.threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
                        for s in self.servers]

    def start(self):
        for t in self.threads:
            t.start()

    def stop(self):
        for s in self.servers:
            s.shutdown()
            s.server_close()
            if isinstance(s, _UnixServer):
                try:
                    os.unlink(s.server_address)
                except OSError:
                    pass


class ControlClient:
    """Talks to a running simulator (for test drivers)."""

    def __init__(self, endpoint, timeout=10):
        kind, _, rest = endpoint.partition(":")
        if kind == "unix":
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(timeout)
            self.sock.connect(rest)
        else:
            host, port = rest.rsplit(":", 1)
            self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        self.file = self.sock.makefile("rwb")

    def call(self, cmd, **args):
        args["cmd"] = cmd
        self.file.write((json.dumps(args) + "\n").encode("utf-8"))
        self.file.flush()
        line = self.file.readline()
        if not line:
            raise ConnectionError("simulator closed the control channel")
        reply = json.loads(line)
        if not reply.get("ok"):
            raise RuntimeError("simulator refused %s: %s" % (cmd, reply.get("error")))
        return reply

    def close(self):
        self.file.close()
        self.sock.close()
