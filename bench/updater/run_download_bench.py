#!/usr/bin/env python3
"""Installer download benchmark: DownloadBigFile of a 200 MB installer from the fake
update server over http and https with a progress window on another thread and
without one, against Python's http.client reading the same bytes into a file on the
same disk (each the best of three runs taken in turns); peak memory at 20 and 200 MB; a transfer cut at
120 MB and resumed (bytes fetched by the resume, hash of the result).

    run_download_bench.py BUILD_DIR
Prints the figures; asserts nothing.
"""
import hashlib
import http.client
import json
import os
import ssl
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "sim"))
import update_server  # noqa: E402  (the body generator)

MB = 1024 * 1024


def main():
    build = os.path.abspath(sys.argv[1])
    prefix = os.path.join(build, "wineprefix")
    certs = os.path.join(build, "updater-certs")
    state = tempfile.mkdtemp(prefix="ut-bench-")
    os.makedirs(os.path.join(state, "root"))
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "sim", "update_server.py"), "--root",
                               os.path.join(state, "root"), "--state", state, "--certs", certs, "--idle", "600"],
                              stdout=subprocess.DEVNULL)
    try:
        while not os.path.exists(os.path.join(state, "ports.json")):
            time.sleep(0.05)
        ports = json.load(open(os.path.join(state, "ports.json")))
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        env = {k: v for k, v in env.items() if not k.lower().endswith("_proxy")}
        save_unix = os.path.join(prefix, "drive_c", "ut_bench")
        os.makedirs(save_unix, exist_ok=True)
        save = "C:\\ut_bench\\"
        exe = os.path.join(build, "bin", "bench_download.exe")

        def run(url, label, retry=None, window=True):
            args = ["/usr/lib/wine/wine64", exe, url, save, label] + ([retry] if retry else [])
            run_env = env if window else dict(env, QOR_BENCH_NO_WINDOW="1")
            out = subprocess.run(args, env=run_env, capture_output=True, text=True).stdout.strip()
            fields = dict(kv.split("=", 1) for kv in out.split()[1:] if "=" in kv)
            return fields

        def plain(size, secure):
            conn = (http.client.HTTPSConnection("localhost", ports["https"], context=ssl.create_default_context(cafile=os.path.join(certs, "ca.crt")))
                    if secure else http.client.HTTPConnection("localhost", ports["http"]))
            t0 = time.perf_counter()
            conn.request("GET", "/gen/%d/plain.bin" % size)
            resp = conn.getresponse()
            with open(os.path.join(save_unix, "plain.bin"), "wb") as f:
                while True:
                    block = resp.read(64 * 1024)
                    if not block:
                        break
                    f.write(block)
            return time.perf_counter() - t0

        size = 200 * MB
        # On a machine shared with other work one transfer says little: the three kinds
        # take turns, and each figure is the best of its runs.
        rounds = 3
        print("each figure the best of %d runs, taken in turns" % rounds)
        for scheme, port_name in (("http", "http"), ("https", "https")):
            url = "%s://localhost:%d/gen/%d/Setup.exe" % (scheme, ports[port_name], size)
            best_with = best_without = None
            t_plain = None
            results = []
            for _ in range(rounds):
                r = run(url, scheme)
                os.remove(os.path.join(save_unix, "Setup_01.exe"))
                # The same transfer without a progress window: what the progress reports cost.
                q = run(url, scheme, window=False)
                os.remove(os.path.join(save_unix, "Setup_01.exe"))
                t = plain(size, scheme == "https")
                results += [r["result"], q["result"]]
                if best_with is None or float(r["seconds"]) < float(best_with["seconds"]):
                    best_with = r
                if best_without is None or float(q["seconds"]) < float(best_without["seconds"]):
                    best_without = q
                t_plain = t if t_plain is None else min(t_plain, t)
            mbps = size / MB / float(best_with["seconds"])
            mbps_without = size / MB / float(best_without["seconds"])
            mbps_plain = size / MB / t_plain
            print("%-5s DownloadBigFile %.1f MB/s, http.client %.1f MB/s, ratio %.2f, peak %s KiB, %s progress reports (results %s)"
                  % (scheme, mbps, mbps_plain, mbps / mbps_plain, best_with["peak_kib"], best_with.get("reports", best_with.get("blocks")),
                     ",".join(results)))
            print("%-5s   without the progress window %.1f MB/s, ratio %.2f; with the window %.2f of that"
                  % (scheme, mbps_without, mbps_without / mbps_plain, mbps / mbps_without))
        small = run("http://localhost:%d/gen/%d/Setup.exe" % (ports["http"], 20 * MB), "20MB")
        print("peak working set: 20 MB installer %s KiB, 200 MB installer see above" % small["peak_kib"])
        os.remove(os.path.join(save_unix, "Setup_01.exe"))

        cut = 120 * MB
        before = sum(1 for _ in open(os.path.join(state, "requests.jsonl")))
        r = run("http://localhost:%d/f/cut=%d/gen/%d/Setup.exe" % (ports["http"], cut, size), "cut",
                "http://localhost:%d/gen/%d/Setup.exe" % (ports["http"], size))
        lines = [json.loads(l) for l in open(os.path.join(state, "requests.jsonl"))][before:]
        resumed = [l for l in lines if l["headers"].get("Range")]
        fetched = resumed[-1]["bytes"] if resumed else 0
        h = hashlib.sha256()
        with open(os.path.join(save_unix, "Setup_01.exe"), "rb") as f:
            for block in iter(lambda: f.read(MB), b""):
                h.update(block)
        expected = hashlib.sha256()
        for off in range(0, size, MB):
            expected.update(update_server.generated(off, min(MB, size - off)))
        print("cut at 120 MB: first result %s, resume %s, resume fetched %d bytes (rest %d), hash %s"
              % (r["result"], "complete" if r["retried"] == "1" else "failed", fetched, size - cut,
                 "matches" if h.digest() == expected.digest() else "DIFFERS"))
        os.remove(os.path.join(save_unix, "Setup_01.exe"))
    finally:
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
