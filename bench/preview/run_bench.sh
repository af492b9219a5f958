#!/usr/bin/env bash
# Runs the preview benchmark under Wine and prints its figures.
#   bash bench/preview/run_bench.sh [build dir] [pages]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix preview_bench "${1:-}"
pages="${2:-200}"
for kind in ${KINDS:-colour bilevel}; do
  echo "-- $kind"
  /usr/lib/wine/wine64 "$build/bin/preview_bench.exe" "$kind" "Z:$work/data_$kind" "$pages" || true
done
