#!/usr/bin/env bash
# The main job: builds the suite, then the main program scans from the
# simulated scanner in network namespaces (scripts/demo.sh).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$REPO/scripts/build.sh"
if [ -x "$REPO/scripts/demo.sh" ]; then
  exec bash "$REPO/scripts/demo.sh"
fi
echo "Built programs and libraries in $BUILD_DIR/bin:"
ls -1 "$BUILD_DIR/bin"
