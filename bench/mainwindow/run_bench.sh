#!/usr/bin/env bash
# Runs the main window's benchmark on 10,000 documents (and 1,000 beside it)
# in a prefix of its own. The documents are made once per data folder.
# Usage: bench/mainwindow/run_bench.sh [build dir] [data folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
data=${2:-/tmp/qor-mainwindow-bench}
mkdir -p "$data"
work=$(mktemp -d /tmp/qor-mainwindow-prefix.XXXXXX)
template=${WINE_TEMPLATE:-$(bash "$here/../../scripts/wine-prefix.sh" | tail -n 1)}
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cp -a "$template" "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for n in ${COUNTS:-1000 10000}; do
  echo "== $n documents"
  QORNELODB_APPDATA="Z:$data/db$n" /usr/lib/wine/wine64 "$build/bin/mainwindow_bench.exe" "Z:$data/docs$n" "$n" | cat
done
