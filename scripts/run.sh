#!/usr/bin/env bash
# Installs what is needed, builds, and starts the tool under Wine against the simulated adapter
# and console (build/bin/ftd2xx.dll, beside the program). With a display the window is yours;
# without one, a virtual display runs a short scripted tour and the screenshots' paths are printed.
#
#   bash scripts/run.sh --dpi [DPI...]
#
# runs the tour on a virtual display once for each display scale (96, 144 and 192 DPI: 100, 150
# and 200 %, or the DPIs given), each in a Wine prefix of its own ($WINEPREFIX-<dpi>) whose system
# DPI (LogPixels) is set, with the screenshots in build/demo/<dpi>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVREL_BUILD_DIR:-$root/build}
dpis=()
if [ "${1:-}" = --dpi ]; then
  shift
  dpis=("$@")
  [ ${#dpis[@]} -gt 0 ] || dpis=(96 144 192)
  unset DISPLAY
fi
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
# The scripted tour is no part of the tests' build.
cmake --build "$build" --target demo_tour -j "$(nproc)"
had_display=${DISPLAY:-}
base_prefix=${WINEPREFIX:-$HOME/.kavrel-wine}
[ ${#dpis[@]} -eq 0 ] || export WINEPREFIX=$base_prefix-${dpis[0]}
source "$root/scripts/wine-env.sh"
trap kavrel_wine_cleanup EXIT
cd "$build/bin"

if [ -n "$had_display" ]; then
  # The simulated console serves a packet every millisecond: a GameCube disc in about half a minute.
  export KAVREL_SIM_CONFIG=${KAVREL_SIM_CONFIG:-packet_delay_us=1000}
  "$WINE" KavrelDVD.exe
  exit 0
fi

# The tour on Wine's own desktop window (which gives the program a frame and a caption on the
# virtual display) of the size $2, its screenshots as PNG in the folder $1.
tour() {
  local shots=$1 desktop=$2
  mkdir -p "$shots"
  rm -f "$shots"/*.bmp "$shots"/*.png
  export KAVREL_DEMO_SHOTS="Z:$(echo "$shots" | tr / '\\')"
  "$WINE" explorer /desktop=KavrelDemo,"$desktop" demo_tour.exe >"$shots/tour.log" 2>&1 || { cat "$shots/tour.log"; exit 1; }
  for bmp in "$shots"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
    echo "screenshot: ${bmp%.bmp}.png"
  done
}

if [ ${#dpis[@]} -eq 0 ]; then
  tour "$build/demo" 640x560
  exit 0
fi

for dpi in "${dpis[@]}"; do
  export WINEPREFIX=$base_prefix-$dpi
  source "$root/scripts/wine-env.sh"  # the prefix, made once, and its wineserver
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  # The desktop grows with the scale, as far as the virtual display's 1280x1024.
  width=$((640 * dpi / 96)) height=$((560 * dpi / 96))
  tour "$build/demo/$dpi" "$((width < 1280 ? width : 1280))x$((height < 1024 ? height : 1024))"
  "$WINESERVER" -k >/dev/null 2>&1 || true
done
