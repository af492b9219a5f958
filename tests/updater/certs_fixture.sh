#!/usr/bin/env bash
# The certificates of the fake update server, and its CA trusted in the run's prefix.
#   certs_fixture.sh OUT_DIR TRUST_TOOL.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/make_certs.sh" "$1"
/usr/lib/wine/wine64 "$2" "Z:$(realpath "$1/ca.crt" | tr / '\\')"
