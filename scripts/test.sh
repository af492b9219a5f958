#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test under Wine.
# Extra arguments go to ctest (for example -R net_ or -L e2e).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$REPO/scripts/build.sh"
cd "$BUILD_DIR"
failed_log=Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"
rc=0
ctest --output-on-failure -j"$(nproc)" "$@" || rc=$?
[ "$rc" -eq 0 ] && exit 0
[ -s "$failed_log" ] || exit "$rc"
# A Wine program can now and then fail to start at all while the shared
# wineserver is busy, so the failed tests run once more, one at a time. A test
# that passes only then is named at the end: a fault of the test or of the code
# to be found, not a pass to forget.
first=$(cut -d: -f2- "$failed_log" | sort)
echo
echo "Failed on the first run, now run once more:" $first
rc=0
ctest --output-on-failure --rerun-failed "$@" | tee Testing/Temporary/Rerun.log || rc=$?
# ctest leaves its list of failures as it was when everything passes: read
# what failed again from the run's own summary.
again=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*$/\1/p' Testing/Temporary/Rerun.log | sort)
retried=$(comm -23 <(printf '%s\n' $first) <(printf '%s\n' $again))
if [ -n "$retried" ]; then
  echo
  echo "Passed only when run again (find the cause):"
  printf '  %s\n' $retried
fi
exit "$rc"
