#!/usr/bin/env bash
# Runs the document file benchmark under Wine and prints its figures.
#   bash bench/docfile/run_bench.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix docfile_bench "${1:-}"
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
