#!/usr/bin/env bash
# Runs a command with RAM disks mounted under $1, told to it as Windows paths:
#   KAVREL_SMALL_DISK        room for exactly 16 blocks of 61440 bytes
#   KAVREL_BLOCKS_ONLY_DISK  room for exactly the 23762 blocks of a GameCube disc, not its tail
#   KAVREL_PARTIAL_DISK      room for 1000 blocks and a third of the next one
#   KAVREL_IMAGE_DISK        room for a whole GameCube image (the fault campaign writes hundreds)
# Mounting needs root; without it the command runs without the variables and its tests skip.
set -u
base=$1; shift
mounted=()
mount_disk() {  # variable, folder name, size in bytes (a multiple of the 4096-byte page)
  local dir=$base/$2
  mkdir -p "$dir"
  if mount -t tmpfs -o "size=$3" "kavrel-$2" "$dir" 2>/dev/null; then
    mounted+=("$dir")
    export "$1=Z:$(echo "$dir" | tr / '\\')"
  else
    echo "could not mount a RAM disk at $dir (not root?): its tests are skipped"
  fi
}
mount_disk KAVREL_SMALL_DISK small $((16 * 61440))
mount_disk KAVREL_BLOCKS_ONLY_DISK blocks-only $((23762 * 61440))
mount_disk KAVREL_PARTIAL_DISK partial $((1000 * 61440 + 5 * 4096))
mount_disk KAVREL_IMAGE_DISK image $((1600 * 1024 * 1024))
"$@"; status=$?
for dir in "${mounted[@]}"; do umount "$dir"; done
exit $status
