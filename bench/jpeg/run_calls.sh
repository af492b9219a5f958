#!/usr/bin/env bash
# The thumbnail and the turns of every sound and hostile picture of the JPEG
# corpus and of every probe of the tests under Wine, and the preview of the
# PDF pages made of some of them, each call's processor and clock time, peak
# memory and what it gave, against the costliest sound thumbnail: once on an
# idle machine, then with every processor busy copying memory (about 25
# minutes for both passes on 8 processors: 14 for the idle one, which makes
# the files, 11 for the loaded one). Flags: "nobudget" lifts the decoding budget,
# "idle" or "loaded" runs that pass alone, "limit=<seconds>" ends a call
# after that long (120 unless given).
#   bash bench/jpeg/run_calls.sh [build dir] [names containing] [nobudget] [idle|loaded] [limit=<seconds>]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix jpeg_calls "${1:-}"
/usr/lib/wine/wine64 "$build/bin/jpeg_bench.exe" calls "Z:$work/data" "${2:-}" "${@:3}"
