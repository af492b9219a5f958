# Sourced by the other scripts: installs what is missing, builds the
# dependencies and the Wine template, and exports their places.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$here/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build}
bash "$here/install-packages.sh"
DEPS_DIR=$(bash "$here/build-deps.sh" | tail -n 1)
WINE_TEMPLATE=$(bash "$here/wine-prefix.sh" | tail -n 1)
export REPO BUILD_DIR DEPS_DIR WINE_TEMPLATE
