#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test under Wine.
# Extra arguments go to ctest (for example -R net_ or -L e2e).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$REPO/scripts/build.sh"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
