#!/usr/bin/env bash
# Scanner control library figures: search time for 1, 10 and 50 simulated
# scanners, and the idle cost of a reserved scanner, each run in network
# namespaces of its own with the simulator.
#   bench/scanctl/run.sh [idle seconds]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/env.sh"
bin=${QOR_BIN_DIR:-$repo/build/bin}
idle=${1:-20}
for n in 1 10 50; do
  echo "== $n simulated scanners"
  python3 "$repo/tests/scanctl/scanctl_netns_driver.py" --template "$WINE_TEMPLATE" \
    --program "$bin/scanctl_bench.exe" --scanners "$n" -- "$n" "$idle"
done
