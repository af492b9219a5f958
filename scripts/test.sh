#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test under Wine.
# Extra arguments go to ctest (for example -R net_ or -L e2e).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$REPO/scripts/build.sh"
cd "$BUILD_DIR"
# A test that fails is run once more and counts as failed only if it fails
# again: a Wine program can now and then fail to start at all (no output,
# a few milliseconds) while the shared wineserver is busy; ctest's output
# still shows the first failure.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
