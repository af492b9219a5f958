#!/usr/bin/env bash
# Runs the preview save benchmark under Wine and prints its figures.
#   bash bench/preview-save/run_bench.sh [build dir] [pages]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix preview_save_bench "${1:-}"
pages="${2:-200}"
/usr/lib/wine/wine64 "$build/bin/preview_save_bench.exe" "Z:$work/data" "$pages"
