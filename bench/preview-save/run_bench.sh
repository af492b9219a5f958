#!/usr/bin/env bash
# Runs the preview save benchmark under Wine and prints its figures.
#   bash bench/preview-save/run_bench.sh [build dir] [pages]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
build="$(cd "$build" && pwd)"
pages="${2:-200}"
work="$(mktemp -d /tmp/preview_save_bench.XXXXXX)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
source "$here/../../scripts/env.sh" >/dev/null 2>&1 || true
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ -n "${WINE_TEMPLATE:-}" ] && [ -d "$WINE_TEMPLATE" ]; then cp -a "$WINE_TEMPLATE" "$WINEPREFIX"; fi
export QORNELODB_APPDATA="Z:$work/appdata" XDG_DATA_HOME="$work/xdg"
mkdir -p "$work/appdata" "$work/xdg"
wineserver -p >/dev/null 2>&1 || true
/usr/lib/wine/wine64 "$build/bin/preview_save_bench.exe" "Z:$work/data" "$pages"
