#!/usr/bin/env bash
# Times the decoder on sound pictures and on every probe file under Wine, and
# prints each one's charged work beside its time, the time per unit and its
# spread (about 25 minutes).
#   bash bench/jpeg/run_calibration.sh [build dir] [names containing]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../bench_prefix.sh"
bench_prefix jpeg_calibration "${1:-}"
/usr/lib/wine/wine64 "$build/bin/jpeg_bench.exe" calibrate "${2:-}"
