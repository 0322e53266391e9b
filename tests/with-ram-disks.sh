#!/usr/bin/env bash
# Runs a command with three RAM disks mounted under $1, told to it as Windows paths (for the
# programs under Wine) and, in the variables ending in _DIR, as the folders themselves (for the
# native tests):
#   KAVREL_SMALL_DISK  64 MiB: far too small for any disc image
#   KAVREL_IMAGE_DISK  room for exactly one GameCube image (1459978240 bytes); the fault campaigns
#                      write their GameCube images there, one at a time
#   KAVREL_RVZ_DISK    the room a GameCube dump to RVZ asks for at its largest: the raw image and
#                      the largest RVZ beside it (2943817216 bytes, in whole pages)
# Mounting needs root; without it the command runs without the variables and its tests skip.
set -u
base=$1; shift
mounted=()
mount_disk() {  # variable, folder name, size in bytes (a multiple of the 4096-byte page)
  local dir=$base/$2
  mkdir -p "$dir"
  if mount -t tmpfs -o "size=$3" "kavrel-$2" "$dir" 2>/dev/null; then
    mounted+=("$dir")
    export "$1=Z:$(echo "$dir" | tr / '\\')" "$1_DIR=$dir"
  else
    echo "could not mount a RAM disk at $dir (not root?): its tests are skipped"
  fi
}
mount_disk KAVREL_SMALL_DISK small $((64 * 1048576))
mount_disk KAVREL_IMAGE_DISK gamecube-image 1459978240
mount_disk KAVREL_RVZ_DISK gamecube-rvz $((718706 * 4096))
# Unmounted however the script ends, a signal included.
unmount() { for dir in "${mounted[@]}"; do umount "$dir"; done; mounted=(); }
trap unmount EXIT
trap 'exit 143' TERM INT HUP
"$@"
