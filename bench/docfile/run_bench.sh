#!/usr/bin/env bash
# Runs the document file benchmark under Wine and prints its figures.
#   bash bench/docfile/run_bench.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
build="$(cd "$build" && pwd)"
work="$(mktemp -d /tmp/docfile_bench.XXXXXX)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
source "$here/../../scripts/env.sh" >/dev/null 2>&1 || true
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ -n "${WINE_TEMPLATE:-}" ] && [ -d "$WINE_TEMPLATE" ]; then cp -a "$WINE_TEMPLATE" "$WINEPREFIX"; fi
export QORNELODB_APPDATA="Z:$work/appdata" XDG_DATA_HOME="$work/xdg"
mkdir -p "$work/appdata" "$work/xdg"
wineserver -p >/dev/null 2>&1 || true
run() { /usr/lib/wine/wine64 "$build/bin/docfile_bench.exe" "$@"; }
dir="Z:$work/data"
run prepare "$dir" 50
echo "-- 50 colour pages: plain copy, then each kind of document"
run copy "$dir" 50
run pdf "$dir" 50
run jpeg "$dir" 50
run folder "$dir" 50
echo "-- peak memory against page count (PDF)"
run pdf "$dir" 10
run pdf "$dir" 200
echo "-- fixed costs of one creation call"
run costs "$dir" 200
echo "-- 1000 thumbnails of 300-dpi A4 pages, 100 lossless rotations"
run thumbs "$dir" 1000
run rotate "$dir" 100
