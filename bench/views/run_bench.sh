#!/usr/bin/env bash
# Runs the file views' benchmark with 1,000 and with 10,000 documents in a
# prefix of its own. Usage: bench/views/run_bench.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
work=$(mktemp -d /tmp/qor-views-bench.XXXXXX)
template=${WINE_TEMPLATE:-$(bash "$here/../../scripts/wine-prefix.sh" | tail -n 1)}
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cp -a "$template" "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for n in 1000 10000; do
  echo "== $n documents"
  /usr/lib/wine/wine64 "$build/bin/views_bench.exe" "Z:$work/data" "$n"
done
