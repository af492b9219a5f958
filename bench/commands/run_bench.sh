#!/usr/bin/env bash
# Runs the document commands' benchmark in the test prefix (its trash is the
# test home's): bench/commands/run_bench.sh [build dir] [documents]
set -euo pipefail
build=$(realpath "${1:-build}")
n=${2:-1000}
home=$build/testhome/bench_commands
mkdir -p "$home/xdg/Trash/files" "$home/xdg/Trash/info"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all DISPLAY=
export XDG_DATA_HOME=$home/xdg QORNELODB_APPDATA="Z:$home/db"
/usr/lib/wine/wine64 "$build/bin/commands_bench.exe" "$n"
rm -rf "$home/xdg/Trash/files" "$home/xdg/Trash/info"
