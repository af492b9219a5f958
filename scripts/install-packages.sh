#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and enables the
# deb-src entry so the dependency scripts can fetch Debian's source packages.
set -euo pipefail

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "run as root (apt-get)" >&2; exit 1; fi; }

PKGS=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 nasm cmake make python3 dpkg-dev
  xvfb x11-apps imagemagick fonts-noto-cjk
  qpdf poppler-utils sqlite3 libjpeg-turbo-progs libtiff-tools
  libgtest-dev tcl iproute2 osslsigncode openssl locales
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

src_ok=1
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  src_ok=0
fi

# One refresh test runs on a system whose ANSI code page is UTF-8: Wine takes
# it from a hi_IN.UTF-8 locale, which must exist for names to reach the disk.
ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^hi_IN\.utf-\?8$'; then
    need_root
    localedef -i hi_IN -f UTF-8 hi_IN.UTF-8
  fi
}

if [ ${#missing[@]} -eq 0 ] && [ $src_ok -eq 1 ]; then
  ensure_locale
  exit 0
fi
need_root

if [ $src_ok -eq 0 ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/debian-src.sources
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/debian-src.list
  fi
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
ensure_locale
