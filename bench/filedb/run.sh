#!/usr/bin/env bash
# Runs the file database benchmark under Wine on a scratch database.
#   bench/filedb/run.sh [documents]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
bin=${QOR_BIN_DIR:-$repo/build/bin}
export WINEPREFIX=${WINEPREFIX:-$repo/build/wineprefix} WINEDEBUG=-all
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
QORNELODB_APPDATA="Z:${scratch//\//\\}" /usr/lib/wine/wine64 "$bin/filedb_bench.exe" "$@"
