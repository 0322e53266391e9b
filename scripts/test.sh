#!/usr/bin/env bash
# Installs what is needed, builds both programs and runs every test: first the native ones (the
# core's unit tests, the native kavrel from outside, the native extractions), then the Windows
# programs under Wine (the window, its dialogs and the Windows seams).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
built=$(date +%s)
build=${KAVREL_BUILD_DIR:-$root/build}
status=0
(cd "$build/native" && ctest --output-on-failure --timeout 900 "$@") || status=$?
native=$(date +%s)
source "$root/scripts/wine-env.sh"
trap kavrel_wine_cleanup EXIT
(cd "$build" && ctest --output-on-failure --timeout 900 "$@") || status=$?
echo "build: $((built - start)) s, native tests: $((native - built)) s, Windows tests: $(( $(date +%s) - native )) s"
exit $status
