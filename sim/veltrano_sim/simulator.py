"""The simulator: scanners, their services, the capture and the commands."""
import threading

from . import wire
from .capture import Capture
from .scanner import Scanner
from .udp import UdpService


class Simulator:
    def __init__(self, config, capture_path=None):
        self.config = config
        self.capture = Capture(capture_path)
        self.scanners = [Scanner(i, **sc) for i, sc in enumerate(config.get("scanners", []))]
        if not self.scanners:
            raise ValueError("the configuration names no scanner")
        self.stopped = threading.Event()
        self.services = []
        self.udp = UdpService(self, port=int(config.get("udp_port", wire.UDP_PORT)),
                              broadcast=bool(config.get("broadcast", True)))
        self.services.append(self.udp)
        # Control commands: name -> function(sim, request) -> reply dict.
        # Other services (the TCP side) add theirs.
        self.commands = {
            "ping": lambda sim, req: {},
            "scanners": lambda sim, req: {"scanners": [s.as_dict() for s in sim.scanners]},
            "set": Simulator._cmd_set,
            "mute_keepalive": Simulator._cmd_mute,
            "event": Simulator._cmd_event,
            "press": Simulator._cmd_press,
            "datagram": Simulator._cmd_datagram,
            "capture": Simulator._cmd_capture,
            "clear_capture": lambda sim, req: sim.capture.clear() or {},
            "reset": Simulator._cmd_reset,
            "stop": lambda sim, req: sim.stopped.set() or {},
        }

    def add_service(self, service):
        self.services.append(service)

    def start(self):
        for s in self.services:
            s.start()

    def stop(self):
        for s in reversed(self.services):
            s.stop()

    def scanner(self, req):
        index = int(req.get("scanner", 0))
        if not 0 <= index < len(self.scanners):
            raise ValueError("no scanner %d" % index)
        return self.scanners[index]

    def dispatch(self, req):
        cmd = req.get("cmd")
        if cmd not in self.commands:
            raise ValueError("unknown command %r" % cmd)
        return self.commands[cmd](self, req)

    # -- commands ----------------------------------------------------------------
    @staticmethod
    def _cmd_set(sim, req):
        sc = sim.scanner(req)
        sc.update(req.get("fields", {}))
        return {"scanner": sc.as_dict()}

    @staticmethod
    def _cmd_reset(sim, req):
        """Every scanner back to its configured record and behaviour."""
        for sc, fields in zip(sim.scanners, sim.config.get("scanners", [])):
            fresh = Scanner(sc.index, **fields)
            with sc.lock:
                for key in fresh.as_dict():
                    if key not in ("index",):
                        setattr(sc, key, getattr(fresh, key))
        return {}

    @staticmethod
    def _cmd_mute(sim, req):
        sim.scanner(req).update({"keepalive_muted": bool(req.get("on", True))})
        return {}

    @staticmethod
    def _cmd_event(sim, req):
        sc = sim.scanner(req)
        seq = sim.udp.send_event(sc, kind=req.get("kind", "button"), host_kind=int(req.get("host_kind", 0)),
                                 panel=req.get("panel"), command=req.get("command"), seq=req.get("seq"),
                                 to=req.get("to"), from_ip=req.get("from_ip"))
        return {"seq": seq}

    @staticmethod
    def _cmd_press(sim, req):
        sc = sim.scanner(req)
        seq = sim.udp.send_event(sc, kind="long" if req.get("long") else "button", to=req.get("to"))
        return {"seq": seq}

    @staticmethod
    def _cmd_datagram(sim, req):
        host, port = req["to"].rsplit(":", 1)
        sim.udp.send_from(req["from_ip"], int(req.get("from_port", 0)), (host, int(port)),
                          bytes.fromhex(req["hex"]))
        return {}

    @staticmethod
    def _cmd_capture(sim, req):
        return {"entries": sim.capture.entries(since=int(req.get("since", 0)), proto=req.get("proto"),
                                               direction=req.get("dir"))}
