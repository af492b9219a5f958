#!/usr/bin/env bash
# Sets up a fresh machine if needed, then configures and builds everything.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cmake -S "$REPO" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw64.cmake" \
  -DDEPS_DIR="$DEPS_DIR" -DWINE_TEMPLATE="$WINE_TEMPLATE" >/dev/null
cmake --build "$BUILD_DIR" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
