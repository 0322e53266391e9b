#!/usr/bin/env bash
# Installs what is needed, builds, and starts the tool under Wine against the simulated adapter
# and console (build/bin/ftd2xx.dll, beside the program). With a display the window is yours;
# without one, a virtual display runs a short scripted tour and the screenshots' paths are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVREL_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
had_display=${DISPLAY:-}
source "$root/scripts/wine-env.sh"
trap kavrel_wine_cleanup EXIT
cd "$build/bin"

if [ -n "$had_display" ]; then
  # The simulated console serves a packet every millisecond: a GameCube disc in about half a minute.
  export KAVREL_SIM_CONFIG=${KAVREL_SIM_CONFIG:-packet_delay_us=1000}
  "$WINE" KavrelDVD.exe
  exit 0
fi

shots=$build/demo
mkdir -p "$shots"
rm -f "$shots"/*.bmp "$shots"/*.png
export KAVREL_DEMO_SHOTS="Z:$(echo "$shots" | tr / '\\')"
# Wine's own desktop window gives the program a frame and a caption on the virtual display.
"$WINE" explorer /desktop=KavrelDemo,640x560 demo_tour.exe >"$shots/tour.log" 2>&1 || { cat "$shots/tour.log"; exit 1; }
for bmp in "$shots"/*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  echo "screenshot: ${bmp%.bmp}.png"
done
