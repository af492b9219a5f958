#!/usr/bin/env bash
# The thumbnail and the turn of every sound and hostile picture of the JPEG
# corpus and of every probe of the tests under Wine, each call's processor
# and clock time and what it gave, against the costliest sound picture
# (about 5 minutes); "nobudget" lifts the decoding budget.
#   bash bench/jpeg/run_calls.sh [build dir] [names containing] [nobudget]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix jpeg_calls "${1:-}"
/usr/lib/wine/wine64 "$build/bin/jpeg_bench.exe" calls "Z:$work/data" "${2:-}" ${3:-}
