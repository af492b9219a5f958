#!/usr/bin/env bash
# Signs a program padded to SIZE_MB (default 256) with the test fixtures' code-signing
# certificate and runs bench_signature on it in the build's prefix.
#   bench/updater/run_signature_bench.sh BUILD_DIR [SIZE_MB]
set -euo pipefail
build=$(realpath "$1"); size=${2:-256}
work=$(mktemp -d /tmp/qor-sigbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/updater_test_helper.exe" "$work/big.exe"
head -c $((size * 1048576)) /dev/urandom >> "$work/big.exe"
osslsigncode sign -certs "$build/updater-signed/good.crt" -key "$build/updater-signed/good.key" -h sha256 \
  -in "$work/big.exe" -out "$work/signed.exe" >/dev/null
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine64 "$build/bin/bench_signature.exe" "Z:$work/signed.exe" 3
