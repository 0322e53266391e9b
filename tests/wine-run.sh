#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest: wine-run.sh PROGRAM [ARGS...].
# Uses the Wine set-up of the caller (scripts/test.sh) when there is one, else makes its own.
# The program's output goes to a file first (Wine keeps pipes open past the program's end),
# then to our standard output; the exit code is the program's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WINE:-}" ] || [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=../scripts/wine-env.sh
  source "$here/../scripts/wine-env.sh" || exit 1
  trap '[ -n "${KAVREL_XVFB_PID:-}" ] && kill "$KAVREL_XVFB_PID" 2>/dev/null' EXIT
fi
[ -n "${DISPLAY:-}" ] || { echo "wine-run.sh: no X display (is every Xvfb slot taken?)" >&2; exit 1; }
out=$(mktemp /tmp/kavrel-test.XXXXXX)
"$WINE" "$@" >"$out" 2>&1
rc=$?
# Wine's note about the Z: drive's volume label says nothing about the test.
grep -v 'FS volume label and serial are not available' "$out"
rm -f "$out"
exit $rc
