"""The scanner simulator and a Wine program on the two sides of a pair of
network namespaces (scripts/netns.sh): the computer at 198.18.0.1, the
simulated scanners at 198.18.0.2 and up. Used by the test drivers, the
benchmarks and the demo.

    with SimulatorNamespaces("qtcp", config, template) as ns:
        ns.run_wine(exe, args, {"QOR_SIM_HOST": ...})

On entry: a scratch folder (ns.tmp), the simulator's configuration written
there, the namespaces made, the simulator started with its control channel
at the first scanner's address and waited for, and a copy of the Wine
template prefix for a wineserver of the computer's namespace. On exit
everything is ended and removed again, in every case.
"""

import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
NETNS = os.path.join(REPO, "scripts", "netns.sh")
SIMULATOR = os.path.join(REPO, "sim", "scanner_sim.py")
COMPUTER_IP = "198.18.0.1"
CONTROL_PORT = 50700
SKIP = 77


class NamespacesUnavailable(Exception):
    """The namespaces could not be made here; code is netns.sh's exit code
    (77 when the machine cannot make them at all)."""

    def __init__(self, code, text):
        super().__init__(text)
        self.code = code


class SimulatorNamespaces:
    def __init__(self, tag, config, template, control_ip=None, ready_wait=20.0, tmp_prefix=None):
        self.tag = tag
        self.config = config
        self.template = template
        self.control_ip = control_ip or config["scanners"][0]["ip"]
        self.ready_wait = ready_wait
        self.name = "%s%d" % (tag, os.getpid())
        self.tmp = tempfile.mkdtemp(prefix=tmp_prefix or ("qor-%s-" % tag))
        self.prefix = os.path.join(self.tmp, "prefix")
        self._peers = []
        self._up = False

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        config_path = os.path.join(self.tmp, "scanners.json")
        ready = os.path.join(self.tmp, "ready.json")
        with open(config_path, "w") as f:
            json.dump(self.config, f)
        up = subprocess.run(["bash", NETNS, "up", self.name, str(len(self.config["scanners"]))],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if up.returncode != 0:
            raise NamespacesUnavailable(up.returncode, up.stdout.strip())
        self._up = True
        sim = self.start_peer([sys.executable, SIMULATOR, "--config", config_path,
                               "--control", "tcp:%s:%d" % (self.control_ip, CONTROL_PORT), "--ready", ready])
        deadline = time.monotonic() + self.ready_wait
        while not os.path.exists(ready) and sim.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if not os.path.exists(ready):
            raise RuntimeError("the simulator did not start")
        shutil.copytree(self.template, self.prefix, symlinks=True)

    def start_peer(self, argv):
        """Starts a program in the scanners' namespace; it is ended on exit."""
        p = subprocess.Popen(["bash", NETNS, "sc", self.name] + list(argv))
        self._peers.append(p)
        return p

    def run_wine(self, exe, args=(), env_extra=None):
        """Runs a Wine program in the computer's namespace; its exit code."""
        env = dict(os.environ)
        env.update({"QOR_SIM_COMPUTER": COMPUTER_IP, "QOR_SIM_CONTROL_PORT": str(CONTROL_PORT)})
        env.update(env_extra or {})
        return subprocess.run(["bash", NETNS, "wine", self.name, self.prefix, exe] + list(args),
                              env=env).returncode

    def close(self):
        if os.path.isdir(self.prefix):
            subprocess.run(["bash", NETNS, "wine-stop", self.name, self.prefix])
        for p in self._peers:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        self._peers = []
        if self._up:
            subprocess.run(["bash", NETNS, "down", self.name])
            self._up = False
        shutil.rmtree(self.tmp, ignore_errors=True)


def run_or_skip(body):
    """Runs body() and turns namespaces that cannot be made into the skip
    code (77) or netns.sh's failure, with a line saying so."""
    try:
        return body()
    except NamespacesUnavailable as e:
        print("network namespaces are not available here: %s" % e)
        return SKIP if e.code == SKIP else e.code
    except RuntimeError as e:
        print(e)
        return 1


def win_path(path):
    """A Unix path as Wine's drive Z: names it."""
    return "Z:" + path.replace("/", "\\")


@contextlib.contextmanager
def library_settings(program, lines):
    """QorVtCtlNet.ini (section [Common], one "key=value" a line) beside the
    program while the block runs; nothing is written for no lines."""
    ini = os.path.join(os.path.dirname(os.path.abspath(program)), "QorVtCtlNet.ini")
    if lines:
        with open(ini, "w", newline="\r\n") as f:
            f.write("[Common]\n")
            for kv in lines:
                f.write(kv + "\n")
    try:
        yield ini
    finally:
        if lines and os.path.exists(ini):
            os.unlink(ini)
