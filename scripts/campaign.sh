#!/usr/bin/env bash
# Fault campaign: installs, builds and runs it.
#   bash scripts/campaign.sh [N [FIRST]]   the native kavrel against the simulated libftdi1
#                                          (tests/extraction/campaign.cpp), seeds FIRST .. FIRST+N-1
#                                          (500 seeds from 1)
#   bash scripts/campaign.sh 1 SEED        replays one seed alone
#   bash scripts/campaign.sh --windows [N [FIRST]]
#                                          the window under Wine (tests/campaign/fault_campaign.cpp):
#                                          its own ends too, File > Exit and the close box
# As root it mounts RAM disks for the images and the full-disk runs (tests/with-ram-disks.sh).
# Every run's line goes to build/campaign.log (build/campaign-windows.log); the table is printed at
# the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVREL_BUILD_DIR:-$root/build}
windows=0
if [ "${1:-}" = --windows ]; then windows=1; shift; fi
count=${1:-500}
first=${2:-1}
bash "$root/scripts/setup.sh"
status=0
if [ $windows = 1 ]; then
  bash "$root/scripts/build.sh" >/dev/null
  source "$root/scripts/wine-env.sh"
  trap kavrel_wine_cleanup EXIT
  log=$build/campaign-windows.log
  echo "fault campaign (the window, under Wine): seeds $first .. $((first + count - 1)); each run is logged in $log"
  bash "$root/tests/with-ram-disks.sh" "$build/campaign-disks" \
    "$WINE" "$build/bin/fault_campaign.exe" --seeds="$count" --first="$first" >"$log" 2>&1 || status=$?
  grep -v 'FS volume label' "$log" | sed -n '/^==== fault campaign/,$p'
else
  native=$build/native
  mkdir -p "$native"
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release >"$native/configure.log" 2>&1 ||
    { cat "$native/configure.log"; exit 1; }
  cmake --build "$native" -j "$(nproc)" --target extraction_campaign >/dev/null
  log=$build/campaign.log
  echo "fault campaign (native kavrel): seeds $first .. $((first + count - 1)); each run is logged in $log"
  KAVREL_BIN=$native/bin KAVREL_TEST_TMP=$native/campaign-tmp \
    bash "$root/tests/with-ram-disks.sh" "$native/campaign-disks" \
    "$native/bin/extraction_campaign" --seeds="$count" --first="$first" >"$log" 2>&1 || status=$?
  sed -n '/^==== fault campaign/,$p' "$log"
fi
grep -q '^\[  PASSED  \]' "$log" || { grep -A3 'Failure$' "$log" | head -40; status=1; }
exit $status
