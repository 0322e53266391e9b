#!/usr/bin/env bash
# Installs what is needed, builds both programs and runs every test: the native ones (the core's
# unit tests, the native kavrel from outside, the native extractions, the releases) and, at the same
# time, the Windows programs under Wine (the window, its dialogs and the Windows seams). The native
# tests start as soon as their build is done, while the Windows build runs. The two share nothing
# but the machine: each has its own build folder, temporary folders, RAM disks and servers on ports
# of their own, and only the Windows ones use the display. The native output is printed when both
# are done. Arguments go to both ctest runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
build=${KAVREL_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
KAVREL_BUILD_ONLY=native bash "$root/scripts/build.sh"
native_built=$(date +%s)

# In a session of its own, so that an interrupted run stops it whole, and niced: the Windows build
# and the window's tests, which wait for what the screen shows, go first on a busy machine.
native_log=$build/native/ctest.log
setsid nice -n 10 bash -c 'cd "$1/native"; shift; status=0
  ctest --output-on-failure --timeout 900 "$@" >ctest.log 2>&1 || status=$?
  echo "native tests: $(( $(date +%s) - '"$native_built"' )) s" >>ctest.log
  exit $status' native "$build" "$@" &
native=$!
trap 'kill -- -$native 2>/dev/null || true' EXIT

KAVREL_BUILD_ONLY=windows bash "$root/scripts/build.sh"
built=$(date +%s)
source "$root/scripts/wine-env.sh"
trap 'kill -- -$native 2>/dev/null || true; kavrel_wine_cleanup' EXIT
status=0
(cd "$build" && ctest --output-on-failure --timeout 900 "$@") || status=$?
windows=$(( $(date +%s) - built ))
wait $native || status=$?
echo
echo "---- native tests ----"
cat "$native_log"
echo "native build: $((native_built - start)) s (with the set-up), Windows build: $((built - native_built)) s," \
     "Windows tests: $windows s, $(tail -n 1 "$native_log"), all: $(( $(date +%s) - start )) s"
exit $status
