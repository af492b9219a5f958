#!/usr/bin/env bash
# Runs the refresh benchmark (1,000 and 10,000 documents) under Wine and prints its figures.
#   bash bench/preview-save/run_refresh_bench.sh [build dir] [unused] [small] [large]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
build="$(cd "$build" && pwd)"
pages="${2:-200}"
work="$(mktemp -d /tmp/refresh_bench.XXXXXX)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
source "$here/../../scripts/env.sh" >/dev/null 2>&1 || true
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ -n "${WINE_TEMPLATE:-}" ] && [ -d "$WINE_TEMPLATE" ]; then cp -a "$WINE_TEMPLATE" "$WINEPREFIX"; fi
export QORNELODB_APPDATA="Z:$work/appdata" XDG_DATA_HOME="$work/xdg"
mkdir -p "$work/appdata" "$work/xdg"
wineserver -p >/dev/null 2>&1 || true
for n in ${3:-1000} ${4:-10000}; do
  echo "-- $n"
  rm -rf "$work/data" "$work/appdata"/*
  /usr/lib/wine/wine64 "$build/bin/refresh_bench.exe" "Z:$work/data" "$n"
done
