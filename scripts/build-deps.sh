#!/usr/bin/env bash
# Builds the third-party dependencies from Debian's source packages into a
# cache outside the clone, keyed by version:
#   $QOR_CACHE/deps-<key>/{sqlite,jpeg}/...
# Prints the dependency prefix on its last line. Nothing is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
CACHE=${QOR_CACHE:-$HOME/.cache/veltrano-connect}

sqlite_ver=$(dpkg-query -W -f='${Version}' sqlite3 2>/dev/null || apt-cache policy sqlite3 | awk '/Candidate/{print $2}')
jpeg_ver=$(apt-cache policy libjpeg-turbo-progs | awk '/Candidate/{print $2}')
gcc_ver=$(x86_64-w64-mingw32-gcc-posix -dumpversion)
key=$(printf '%s|%s|%s|%s' "$sqlite_ver" "$jpeg_ver" "$gcc_ver" "$(cat "$0" "$repo/cmake/toolchain-mingw64.cmake" | sha1sum)" | sha1sum | cut -c1-12)
prefix="$CACHE/deps-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"; exit 0
fi
rm -rf "$prefix"; mkdir -p "$prefix/src"
cd "$prefix/src"
jobs=$(nproc)

# SQLite amalgamation: configured natively (the cross configure is broken),
# then compiled with mingw into a static library.
apt-get source -qq sqlite3 >/dev/null 2>&1 || apt-get source sqlite3
sdir=$(find . -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
( cd "$sdir" && mkdir -p bld && cd bld && ../configure --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c >/dev/null )
mkdir -p "$prefix/sqlite/include" "$prefix/sqlite/lib"
cp "$sdir/bld/sqlite3.c" "$sdir/bld/sqlite3.h" "$prefix/sqlite/include/"
x86_64-w64-mingw32-gcc-posix -O2 -c "$sdir/bld/sqlite3.c" -o "$prefix/src/sqlite3.o" \
  -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -DSQLITE_WIN32_MALLOC
x86_64-w64-mingw32-ar rcs "$prefix/sqlite/lib/libsqlite3.a" "$prefix/src/sqlite3.o"
rm -f "$prefix/sqlite/include/sqlite3.c"

# libjpeg-turbo with TurboJPEG, static, with SIMD (nasm).
apt-get source -qq libjpeg-turbo >/dev/null 2>&1 || apt-get source libjpeg-turbo
jdir=$(find . -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
cmake -S "$jdir" -B jbld -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix/jpeg" -DCMAKE_POSITION_INDEPENDENT_CODE=ON >/dev/null
cmake --build jbld -j"$jobs" >/dev/null
cmake --install jbld >/dev/null
# The lossless transforms are in the TurboJPEG library; their header is not
# installed with it. The turns read the coefficients on a decompressor of
# their own through it.
cp "$jdir/transupp.h" "$prefix/jpeg/include/"

rm -rf "$prefix/src"
touch "$prefix/.complete"
echo "$prefix"
