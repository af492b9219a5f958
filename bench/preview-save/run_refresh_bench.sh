#!/usr/bin/env bash
# Runs the refresh benchmark (1,000, 2,000 and 10,000 documents) under Wine and prints its figures.
#   bash bench/preview-save/run_refresh_bench.sh [build dir] [unused] [document counts...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix refresh_bench "${1:-}"
shift $(( $# < 2 ? $# : 2 ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 2000 10000)
for n in "${counts[@]}"; do
  echo "-- $n"
  rm -rf "$work/data" "$work/appdata"/*
  /usr/lib/wine/wine64 "$build/bin/refresh_bench.exe" "Z:$work/data" "$n"
done
