#!/usr/bin/env bash
# Fault campaign: installs, builds and runs tests/campaign/fault_campaign.cpp.
#   bash scripts/campaign.sh [N [FIRST]]   runs the seeds FIRST .. FIRST+N-1 (500 seeds from 1)
#   bash scripts/campaign.sh 1 SEED        replays one seed alone
# As root it mounts RAM disks for the images and the full-disk runs (tests/with-ram-disks.sh).
# Every run's line goes to build/campaign.log; the table is printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVREL_BUILD_DIR:-$root/build}
count=${1:-500}
first=${2:-1}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
source "$root/scripts/wine-env.sh"
trap kavrel_wine_cleanup EXIT
log=$build/campaign.log
echo "fault campaign: seeds $first .. $((first + count - 1)); each run is logged in $log"
status=0
bash "$root/tests/with-ram-disks.sh" "$build/campaign-disks" \
  "$WINE" "$build/bin/fault_campaign.exe" --seeds="$count" --first="$first" >"$log" 2>&1 || status=$?
grep -v 'FS volume label' "$log" | sed -n '/^==== fault campaign/,$p'
grep -q '^\[  PASSED  \]' "$log" || { grep -A3 'Failure$' "$log" | head -40; status=1; }
exit $status
