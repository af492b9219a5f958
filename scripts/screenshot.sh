#!/usr/bin/env bash
# Takes a picture of a program's window: starts the program under a virtual
# X display of its own, with the Japanese fonts mapped, and saves a PNG.
#
#   scripts/screenshot.sh [-d seconds] OUTPUT.png PROGRAM.exe [ARGS...]
#
# The program runs in a throw-away copy of the test template prefix (which
# maps the dialog fonts to a CJK font) with the X11 graphics driver instead of
# the null one. After the wait (default 4 s) the screen is captured, trimmed
# to the window and the program is ended.
set -euo pipefail
delay=4
if [ "${1:-}" = "-d" ]; then delay=$2; shift 2; fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [-d seconds] OUTPUT.png PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
out=$(realpath -m "$1"); prog=$(realpath "$2"); shift 2
here=$(cd "$(dirname "$0")" && pwd)
WINE=${WINE:-/usr/lib/wine/wine64}
for tool in Xvfb xwd xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-packages.sh)" >&2; exit 1; }
done
template=${WINE_TEMPLATE:-$(bash "$here/wine-prefix.sh" | tail -n 1)}

work=$(mktemp -d /tmp/qor-shot.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cp -a "$template" "$WINEPREFIX"

# A display number nobody uses.
n=90
while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" >/dev/null 2>&1 || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done

"$WINE" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
wineserver -w
(cd "$(dirname "$prog")" && "$WINE" "$prog" "$@" >/dev/null 2>&1) &
sleep "$delay"
mkdir -p "$(dirname "$out")"
xwd -root -silent -display "$DISPLAY" | convert xwd:- "$work/screen.png"
# A capture of the root can miss a window that Wine draws apart from the
# root's picture (its area comes out black), while a capture of the window
# itself has it: each viewable top-level window is captured on its own and
# laid over the screen at its place, the lowest first.
xwininfo -root -children -display "$DISPLAY" | awk '$1 ~ /^0x/ { print $1 }' | tac | while read -r id; do
  info=$(xwininfo -id "$id" -display "$DISPLAY" 2>/dev/null) || continue
  grep -q 'Map State: IsViewable' <<<"$info" || continue
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
  w=$(awk '/Width:/ { print $2 }' <<<"$info")
  h=$(awk '/Height:/ { print $2 }' <<<"$info")
  [ "$w" -gt 1 ] && [ "$h" -gt 1 ] || continue
  xwd -id "$id" -silent -display "$DISPLAY" 2>/dev/null | convert xwd:- "$work/window.png" 2>/dev/null || continue
  convert "$work/screen.png" "$work/window.png" -geometry "+$x+$y" -composite "$work/screen.png"
done
convert "$work/screen.png" -trim +repage "$out"
echo "$out"
