# Sourced by the run, test and benchmark scripts: a virtual display, a Wine prefix of the
# project's own and one wineserver kept alive between the programs that run in it.
# Sets WINE (the 64-bit loader), WINEPREFIX, WINEDEBUG and DISPLAY.

WINE=${WINE:-}
if [ -z "$WINE" ]; then
  for w in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then WINE=$w; break; fi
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
  for n in 99 98 97 96; do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      KAVREL_XVFB_PID=$!
      export DISPLAY=:$n
      for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
      break
    fi
  done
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
