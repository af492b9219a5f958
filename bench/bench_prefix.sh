# Sourced by the benchmark scripts. bench_prefix <tag> [build dir] sets
# $build, makes a scratch folder $work with a Wine prefix of its own (copied
# from the template), a database folder and a trash home, and removes it all
# at exit.
bench_prefix() {
  build="${2:-$here/../../build}"
  build="$(cd "$build" && pwd)"
  work="$(mktemp -d "/tmp/$1.XXXXXX")"
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  source "$here/../../scripts/env.sh" >/dev/null 2>&1 || true
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  if [ -n "${WINE_TEMPLATE:-}" ] && [ -d "$WINE_TEMPLATE" ]; then cp -a "$WINE_TEMPLATE" "$WINEPREFIX"; fi
  export QORNELODB_APPDATA="Z:$work/appdata" XDG_DATA_HOME="$work/xdg"
  mkdir -p "$work/appdata" "$work/xdg"
  wineserver -p >/dev/null 2>&1 || true
}
