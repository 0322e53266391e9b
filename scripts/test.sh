#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (unit and end-to-end, under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
built=$(date +%s)
source "$root/scripts/wine-env.sh"
trap kavrel_wine_cleanup EXIT
cd "${KAVREL_BUILD_DIR:-$root/build}"
status=0
ctest --output-on-failure --timeout 900 "$@" || status=$?
echo "build: $((built - start)) s, tests: $(( $(date +%s) - built )) s"
exit $status
