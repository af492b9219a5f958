#!/usr/bin/env bash
# mount|unmount FOLDER SIZE: a small volume of its own (tmpfs) at FOLDER, for
# the tests of a save folder that fills. Without root, or where no tmpfs can
# be mounted, nothing is mounted and the tests that need it are skipped.
set -uo pipefail
cmd=$1 folder=$2 size=${3:-1m}
case "$cmd" in
  mount)
    mkdir -p "$folder"
    if mountpoint -q "$folder"; then umount "$folder" 2>/dev/null || true; fi
    if ! mount -t tmpfs -o "size=$size" tmpfs "$folder" 2>/dev/null; then
      echo "no small volume at $folder (mount needs root): its tests are skipped"
    fi
    ;;
  unmount)
    if mountpoint -q "$folder"; then umount "$folder"; fi
    ;;
esac
exit 0
