#!/usr/bin/env python3
"""Runs a Wine test program against the scanner simulator's TCP ports in
network namespaces of its own (scripts/netns.sh): the computer at
198.18.0.1, the simulated scanner at 198.18.0.2. The reservation needs a
real local network (the loopback is not one), so these tests do not run on
127.0.0.1.

The Wine program runs in the computer's namespace with a wineserver of its
own on a copy of the template prefix, with the time zone pinned to
Asia/Tokyo; it reaches the simulator's control channel at 198.18.0.2.

usage: tcp_netns_driver.py <wine template> <test.exe> [gtest arguments...]
Exit code: the test program's; 77 when namespaces cannot be made here.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from sim_netns import SimulatorNamespaces, run_or_skip  # noqa: E402

SCANNER_IP = "198.18.0.2"
SECOND_SCANNER_IP = "198.18.0.3"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    template, exe, gtest_args = sys.argv[1], sys.argv[2], sys.argv[3:]
    config = {"broadcast": False, "scanners": [{"ip": SCANNER_IP, "model": "Veltrano Ro310"},
                                               {"ip": SECOND_SCANNER_IP, "model": "Veltrano Ro740"}]}

    def body():
        with SimulatorNamespaces("qtcp", config, template) as ns:
            return ns.run_wine(exe, gtest_args, {
                "TZ": "Asia/Tokyo",
                "QOR_SIM_HOST": SCANNER_IP,
                "QOR_SIM_SECOND_HOST": SECOND_SCANNER_IP,
                "QOR_SIM_SCAN_PORT": "53218",
                "QOR_SIM_APP_PORT": "53219",
            })
    return run_or_skip(body)


if __name__ == "__main__":
    sys.exit(main())
