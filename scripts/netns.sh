#!/usr/bin/env bash
# Network namespaces for tests that search or listen: the computer's
# namespace NAME-pc and the scanners' namespace NAME-sc, joined by a veth
# pair in 198.18.0.0/24 (the computer 198.18.0.1, the scanners 198.18.0.2
# and up), loopback up in both. Nothing touches the machine's own
# interfaces. Needs root and iproute2.
#
#   netns.sh up NAME [SCANNER_ADDRS]   create (SCANNER_ADDRS addresses, default 2)
#   netns.sh down NAME                 end what runs inside and remove both
#                                      namespaces (no error if absent)
#   netns.sh pc NAME CMD...            run CMD in the computer's namespace
#   netns.sh sc NAME CMD...            run CMD in the scanners' namespace
#   netns.sh wine NAME PREFIX EXE ARGS...
#                                      run a Wine program in the computer's
#                                      namespace with a wineserver of its own
#                                      (PREFIX must not be used outside;
#                                      NETNS_DISPLAY, when set, is its DISPLAY)
#   netns.sh wine-stop NAME PREFIX     end that wineserver
#   netns.sh run NAME [SCANNER_ADDRS] -- CMD...
#                                      up, run CMD on the host with NETNS_PC and
#                                      NETNS_SC set, and down again in every case
set -euo pipefail

WINE=${WINE:-/usr/lib/wine/wine64}
NET=198.18.0

usage() { sed -n '2,20p' "$0" >&2; exit 2; }

need() {
  [ "$(id -u)" -eq 0 ] || { echo "netns.sh: needs root" >&2; exit 77; }
  command -v ip >/dev/null || { echo "netns.sh: needs iproute2 (ip)" >&2; exit 77; }
}

# veth names are at most 15 characters: derive short ones from the name.
veth_names() {
  local h
  h=$(printf '%s' "$1" | cksum | cut -d' ' -f1)
  VPC="qvp$((h % 100000000))"
  VSC="qvs$((h % 100000000))"
}

down() {
  local name=$1 ns pids
  veth_names "$name"
  # Whatever still runs inside (a simulator, a wineserver) ends first.
  for ns in "$name-pc" "$name-sc"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$pids" ] && kill $pids 2>/dev/null || true
  done
  ip netns del "$name-pc" 2>/dev/null || true
  ip netns del "$name-sc" 2>/dev/null || true
  ip link del "$VPC" 2>/dev/null || true
}

up() {
  local name=$1 count=${2:-2}
  need
  veth_names "$name"
  down "$name"
  # Any failure below leaves nothing behind.
  trap 'down "$name"' ERR
  ip netns add "$name-pc"
  ip netns add "$name-sc"
  ip link add "$VPC" type veth peer name "$VSC"
  ip link set "$VPC" netns "$name-pc"
  ip link set "$VSC" netns "$name-sc"
  ip -n "$name-pc" link set lo up
  ip -n "$name-sc" link set lo up
  ip -n "$name-pc" addr add "$NET.1/24" broadcast "$NET.255" dev "$VPC"
  local i
  for ((i = 0; i < count; i++)); do
    ip -n "$name-sc" addr add "$NET.$((i + 2))/24" broadcast "$NET.255" dev "$VSC"
  done
  ip -n "$name-pc" link set "$VPC" up
  ip -n "$name-sc" link set "$VSC" up
  trap - ERR
  # The link is up once the computer reaches a scanner address.
  local t
  for ((t = 0; t < 50; t++)); do
    ip netns exec "$name-pc" ping -c1 -W1 "$NET.2" >/dev/null 2>&1 && break
    [ -x /bin/ping ] || [ -x /usr/bin/ping ] || { sleep 0.5; break; }
    sleep 0.1
  done
}

cmd=${1:-}; shift || true
case "$cmd" in
  up)   [ $# -ge 1 ] || usage; up "$@" ;;
  down) [ $# -ge 1 ] || usage; down "$1" ;;
  pc)   [ $# -ge 2 ] || usage; name=$1; shift; exec ip netns exec "$name-pc" "$@" ;;
  sc)   [ $# -ge 2 ] || usage; name=$1; shift; exec ip netns exec "$name-sc" "$@" ;;
  wine)
    [ $# -ge 3 ] || usage
    name=$1 prefix=$2; shift 2
    # The first Wine process in the namespace starts the prefix's wineserver
    # there, so every socket the programs open lives in the namespace. Wine's
    # own errors in starting the session (wineboot, services and the drivers
    # behind the network state) are shown: without them the programs see no
    # network, and nothing else would say why.
    exec ip netns exec "$name-pc" env WINEPREFIX="$prefix" \
      WINEDEBUG="${WINEDEBUG:--all},err+environ,err+service,err+ntoskrnl,err+module" \
      WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" DISPLAY="${NETNS_DISPLAY:-}" "$WINE" "$@"
    ;;
  wine-stop)
    [ $# -ge 2 ] || usage
    WINEPREFIX=$2 wineserver -k 2>/dev/null || true
    ;;
  run)
    [ $# -ge 1 ] || usage
    name=$1; shift
    count=2
    if [ "${1:-}" != "--" ] && [ $# -ge 1 ]; then count=$1; shift; fi
    [ "${1:-}" = "--" ] && shift
    [ $# -ge 1 ] || usage
    trap 'down "$name"' EXIT INT TERM
    up "$name" "$count"
    NETNS_PC="$name-pc" NETNS_SC="$name-sc" "$@"
    ;;
  *) usage ;;
esac
