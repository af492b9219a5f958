#!/usr/bin/env bash
# Runs the refresh benchmark (1,000 and 10,000 documents) under Wine and prints its figures.
#   bash bench/preview-save/run_refresh_bench.sh [build dir] [unused] [small] [large]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix refresh_bench "${1:-}"
pages="${2:-200}"
for n in ${3:-1000} ${4:-10000}; do
  echo "-- $n"
  rm -rf "$work/data" "$work/appdata"/*
  /usr/lib/wine/wine64 "$build/bin/refresh_bench.exe" "Z:$work/data" "$n"
done
