#!/usr/bin/env bash
# Runs the scanner list and connection monitor figures in a prefix of their own:
#   bench/connectlist/run_bench.sh [build dir] [idle minutes]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../bench_prefix.sh"
bench_prefix qor-connectlist-bench "${1:-}"
minutes=${2:-10}
exe="$build/bin/standin/connectlist_bench.exe"
echo "== list refresh"
/usr/lib/wine/wine64 "$exe" list 10 50 100 | cat
echo "== connected and idle ($minutes min)"
/usr/lib/wine/wine64 "$exe" idle "$minutes" | cat
