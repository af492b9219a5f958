#!/usr/bin/env bash
# Demo of the main job (called by scripts/run-main.sh after the build; builds
# nothing itself): the simulated desktop scanner in a network namespace gets a
# stack of three two-sided colour sheets, the scan API's console driver
# (build/bin/scan_demo.exe) reserves it and runs one PDF scan, and the script
# shows where the page files went. Needs root (network namespaces).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$here/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build}
exe="$BUILD_DIR/bin/scan_demo.exe"
[ -x "$exe" ] || [ -f "$exe" ] || { echo "demo.sh: $exe is missing; run scripts/build.sh first" >&2; exit 1; }
WINE_TEMPLATE=${WINE_TEMPLATE:-$(bash "$here/wine-prefix.sh" | tail -n 1)}

out="$BUILD_DIR/demo-scan"
rm -rf "$out"
mkdir -p "$out/paper" "$out/save" "$out/temp"
python3 "$REPO/sim/paper/make_paper.py" "$out/paper/demo" --kind color --sheets 3 --duplex \
  --size 850x1100 --dpi 100 >/dev/null
cat >"$out/scanners.json" <<JSON
{"broadcast": false,
 "scanners": [{"ip": "198.18.0.2", "model": "Veltrano Ro310"}, {"ip": "198.18.0.3", "model": "Veltrano Ro740"}],
 "tcp": [{"product": "Ro310"}, {"product": "Ro740", "device_text": "Veltrano Ro740"}]}
JSON

name="qdemo$$"
prefix="$out/prefix"
cleanup() {
  bash "$here/netns.sh" wine-stop "$name" "$prefix" >/dev/null 2>&1 || true
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
  bash "$here/netns.sh" down "$name" >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
bash "$here/netns.sh" up "$name" 2
bash "$here/netns.sh" sc "$name" python3 "$REPO/sim/scanner_sim.py" --config "$out/scanners.json" \
  --control tcp:198.18.0.2:50700 --ready "$out/ready.json" &
sim_pid=$!
for _ in $(seq 100); do [ -f "$out/ready.json" ] && break; sleep 0.1; done
[ -f "$out/ready.json" ] || { echo "demo.sh: the simulator did not start" >&2; exit 1; }
cp -a "$WINE_TEMPLATE" "$prefix"

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
echo "Scanning from the simulated scanner (network namespaces $name-pc / $name-sc, 198.18.0.1 <-> 198.18.0.3)"
QOR_SIM_HOST=198.18.0.2 QOR_SIM_SECOND_HOST=198.18.0.3 QOR_SIM_CONTROL_PORT=50700 \
QOR_SCAN_PAPER="$out/paper" QOR_BENCH_STACK_NAME=demo \
  bash "$here/netns.sh" wine "$name" "$prefix" "$exe" "$(winpath "$out/save")" "$(winpath "$out/temp")"

echo
echo "The page files went to the scan folder under the temporary folder:"
find "$out/temp" -path '*NELO*' -type f -printf '  %p (%s bytes)\n' | sort
echo "(the document file library would turn them into one PDF in the save folder $out/save)"
