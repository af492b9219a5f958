#!/usr/bin/env bash
# Runs the JPEG probe benchmark under Wine and prints its figures.
#   bash bench/jpeg/run_bench.sh [build dir] [limit in seconds] [names containing]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix jpeg_bench "${1:-}"
/usr/lib/wine/wine64 "$build/bin/jpeg_bench.exe" "Z:$work/data" "${2:-120}" "${3:-}"
