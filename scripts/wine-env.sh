# Sourced by the run, test and benchmark scripts: a virtual display, a Wine prefix of the
# project's own and one wineserver kept alive between the programs that run in it.
# Sets WINE (the 64-bit loader), WINEPREFIX, WINEDEBUG and DISPLAY.

WINE=${WINE:-}
if [ -z "$WINE" ]; then
  for kavrel_loader in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
    if [ -n "$kavrel_loader" ] && [ -x "$kavrel_loader" ]; then WINE=$kavrel_loader; break; fi
  done
fi
[ -n "$WINE" ] || { echo "wine64 not found: run scripts/setup.sh" >&2; return 1; }
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
export WINE WINESERVER
export WINEPREFIX=${WINEPREFIX:-$HOME/.kavrel-wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and tells it on a file descriptor.
  kavrel_fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$kavrel_fd_file" >/dev/null 2>&1 &
  KAVREL_XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$kavrel_fd_file" ] && break; sleep 0.05; done
  kavrel_display=$(head -n1 "$kavrel_fd_file")
  rm -f "$kavrel_fd_file"
  [ -n "$kavrel_display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$kavrel_display
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX ..."
  "$WINE" wineboot -i >/dev/null 2>&1 || true
  "$WINESERVER" -w
  # A crash must fail a test, not wait for somebody to close winedbg's dialog.
  "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  "$WINESERVER" -w
fi
# One wineserver for the whole run: each program starts in a fraction of a second.
"$WINESERVER" -p >/dev/null 2>&1 || true

kavrel_wine_cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "${KAVREL_XVFB_PID:-}" ] && kill "$KAVREL_XVFB_PID" 2>/dev/null || true
}
