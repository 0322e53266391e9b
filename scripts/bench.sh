#!/usr/bin/env bash
# Transfer benchmark: installs, builds, and prints the figures of tests/bench/transfer_bench.cpp.
# By default it writes into a RAM disk mounted at /mnt/kavrel-bench (as root), so the disk's noise
# does not hide the program's own cost; `bash scripts/bench.sh /some/folder` writes there instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVREL_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cmake --build "$build" --target transfer_bench -j "$(nproc)"
source "$root/scripts/wine-env.sh"
folder=${1:-}
mounted=
if [ -z "$folder" ]; then
  folder=/mnt/kavrel-bench
  mkdir -p "$folder"
  mount -t tmpfs -o size=10g kavrel-bench "$folder"
  mounted=$folder
fi
cleanup() { [ -n "$mounted" ] && umount "$mounted"; kavrel_wine_cleanup; }
trap cleanup EXIT
export KAVREL_BENCH_DIR="Z:$(cd "$folder" && pwd | tr / '\\')"
"$WINE" "$build/bin/transfer_bench.exe" >"$build/bench.log" 2>&1 || true
grep -v '^\[' "$build/bench.log" | grep -v "^Running main\|^Note:\|denied for device" || true
grep -q '^\[  PASSED  \]' "$build/bench.log"
