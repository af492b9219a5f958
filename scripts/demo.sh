#!/usr/bin/env bash
# Demo of the main job (called by scripts/run-main.sh after the build; builds
# nothing itself): the main program against the simulated desktop scanner in
# network namespaces. The seeding aid (build/bin/mainroad_seed.exe) stores the
# settings, the scanner's history row and three documents of the list; the
# simulator gets three two-sided colour sheets; the main program starts in the
# computer's namespace, connects by itself, the scanner's button is pressed on
# the simulator, the program scans to a PDF; the script prints the document,
# its row and its thumbnail and closes the program as a user does.
#
# The program shows its window on DISPLAY when that is a local display (a
# TCP display cannot be reached from the namespace), else on a virtual
# display of its own, of which a screenshot is saved. Needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$here/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build}
bin="$BUILD_DIR/bin"
for f in QorVtConnectApplication.exe mainroad_seed.exe; do
  [ -f "$bin/$f" ] || { echo "demo.sh: $bin/$f is missing; run scripts/build.sh first" >&2; exit 1; }
done
WINE_TEMPLATE=${WINE_TEMPLATE:-$(bash "$here/wine-prefix.sh" | tail -n 1)}

out="$BUILD_DIR/demo-main"
rm -rf "$out"
mkdir -p "$out/paper" "$out/save" "$out/thumbs" "$out/appdata"
python3 "$REPO/sim/paper/make_paper.py" "$out/paper/demo" --kind color --sheets 3 --duplex \
  --size 850x1100 --dpi 100 >/dev/null
mac=02:00:5e:00:03:02
cat >"$out/scanners.json" <<JSON
{"broadcast": true,
 "scanners": [{"ip": "198.18.0.2", "name": "Desk 01", "mac": "$mac", "model": "Veltrano Ro740"}],
 "tcp": [{"product": "Ro740", "device_text": "Veltrano Ro740"}]}
JSON

name="qmain$$"
prefix="$out/prefix"
sock="$out/sim.sock"
xvfb_pid=""
cleanup() {
  bash "$here/netns.sh" wine-stop "$name" "$prefix" >/dev/null 2>&1 || true
  [ -n "${main_pid:-}" ] && kill "$main_pid" 2>/dev/null || true
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  bash "$here/netns.sh" down "$name" >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# The simulator's control channel from here (one request, its reply).
ctl() {
  python3 - "$sock" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b"\n")
reply = b""
while not reply.endswith(b"\n"):
    chunk = s.recv(65536)
    if not chunk:
        break
    reply += chunk
print(reply.decode().strip())
PY
}
state_field() {
  ctl '{"cmd": "tcp.state", "scanner": 0}' | python3 -c \
    "import json, sys; r = json.load(sys.stdin)['result']; v = r['$1']; print('' if v in (None, False, 0) else v)"
}
wait_for() {   # wait_for SECONDS COMMAND...: until the command prints something
  local end=$((SECONDS + $1)); shift
  while [ $SECONDS -lt $end ]; do [ -n "$("$@" 2>/dev/null || true)" ] && return 0; sleep 0.5; done
  return 1
}

# The display: a local one as it is, else a virtual one of our own.
display=""
if [[ "${DISPLAY:-}" =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
  display=$DISPLAY
  echo "The program's window is shown on the display $display."
else
  n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  display=":$n"
  echo "No local display: the program runs on the virtual display $display (a screenshot follows)."
fi

bash "$here/netns.sh" up "$name" 1
bash "$here/netns.sh" sc "$name" python3 "$REPO/sim/scanner_sim.py" --config "$out/scanners.json" \
  --control tcp:198.18.0.2:50700 --control "unix:$sock" --ready "$out/ready.json" &
sim_pid=$!
for _ in $(seq 100); do [ -f "$out/ready.json" ] && break; sleep 0.1; done
[ -f "$out/ready.json" ] || { echo "demo.sh: the simulator did not start" >&2; exit 1; }
cp -a "$WINE_TEMPLATE" "$prefix"

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
export QORNELODB_APPDATA
QORNELODB_APPDATA=$(winpath "$out/appdata")
wine_ns() { NETNS_DISPLAY=$display bash "$here/netns.sh" wine "$name" "$prefix" "$@"; }
# The window is drawn on the display (the template uses no graphics driver).
# The session that deletes the value keeps the null driver for every program
# it runs: the programs below start once its wineserver has ended.
wine_ns reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
bash "$here/netns.sh" pc "$name" env WINEPREFIX="$prefix" wineserver -w

echo "Seeding the settings, the scanner's history row and three documents:"
wine_ns "$bin/mainroad_seed.exe" --save "$(winpath "$out/save")" --thumbs "$(winpath "$out/thumbs")" \
  --mac "${mac//:/-}" --ip 198.18.0.2 --password secret --documents 3 --sides 2 | sed 's/^/  /'
sheets=$(python3 -c "import json; print(json.dumps(json.load(open('$out/paper/demo/stack.json'))['sheets']))")
ctl "{\"cmd\": \"tcp.reset\", \"scanner\": 0, \"args\": {\"password\": \"secret\", \"sheets\": $sheets}}" >/dev/null

echo "Starting the main program in the namespace $name-pc (198.18.0.1; the scanner is 198.18.0.2)"
wine_ns "$bin/QorVtConnectApplication.exe" >/dev/null 2>&1 &
main_pid=$!
wait_for 120 state_field holder || { echo "demo.sh: the program did not connect" >&2; exit 1; }
echo "Connected by itself; pressing the scanner's button on the simulator"
for _ in 1 2 3 4; do
  ctl '{"cmd": "press", "scanner": 0}' >/dev/null
  wait_for 15 state_field sheet_index && break
done
db="$out/appdata/Qor/Veltrano Connect Application/VeltranoConnectApplication.sqldb"
query() { sqlite3 -separator ' | ' "$db" "$1" 2>/dev/null || true; }
pdf_rows() { query "SELECT FILE_NAME FROM TBL_FILEINFO WHERE FILE_NAME LIKE '%.pdf'"; }
wait_for 180 pdf_rows || { echo "demo.sh: no document was registered" >&2; exit 1; }
sleep 2   # the list shows the new document right after its row

if [ -n "$xvfb_pid" ]; then
  shot="$out/main-window.png"
  xwd -root -silent -display "$display" | convert xwd:- -trim +repage "$shot" && echo "Screenshot: $shot"
fi

echo
echo "The document:"
find "$out/save" -maxdepth 1 -name '*.pdf' -printf '  %p (%s bytes)\n'
for f in "$out"/save/*.pdf; do
  echo "  $(pdfinfo "$f" | grep '^Pages:')"
done
echo "Its row (file name | path | pages | thumbnail) in $db:"
query "SELECT FILE_NAME, FILE_PATH, PAGE_NO, THUBNAIL_NAME FROM TBL_FILEINFO WHERE FILE_NAME LIKE '%.pdf'" | sed 's/^/  /'
echo "Its thumbnail:"
thumb=$(query "SELECT THUBNAIL_NAME FROM TBL_FILEINFO WHERE FILE_NAME LIKE '%.pdf'" | head -n 1)
thumb_unix=$(printf '%s' "${thumb#Z:}" | tr '\\' '/')
if [ -f "$thumb_unix" ]; then identify "$thumb_unix" | sed 's/^/  /'; else echo "  $thumb"; fi
echo "Every document of the list: $(query 'SELECT COUNT(*) FROM TBL_FILEINFO')"

echo
echo "Closing the program"
wine_ns taskkill /im QorVtConnectApplication.exe >/dev/null 2>&1 || true
for _ in $(seq 120); do kill -0 "$main_pid" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$main_pid" 2>/dev/null; then echo "demo.sh: the program did not end" >&2; exit 1; fi
echo "The program ended; the scanner is free again: $( [ -z "$(state_field holder)" ] && echo yes || echo no)"
