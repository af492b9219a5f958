#!/usr/bin/env bash
# start|stop TEMPLATE PREFIX HOME
set -euo pipefail
cmd=$1 tmpl=$2 prefix=$3 home=$4
export WINEPREFIX="$prefix" WINEDEBUG=-all
case "$cmd" in
  start)
    [ -d "$tmpl" ] || { echo "no Wine template prefix at '$tmpl' (scripts/wine-prefix.sh makes it)" >&2; exit 1; }
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$home"
    mkdir -p "$home/xdg"
    cp -a "$tmpl" "$prefix"
    wineserver -p </dev/null >/dev/null 2>&1
    # Start the prefix's services once, so the first test does not pay for it.
    /usr/lib/wine/wine64 cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
