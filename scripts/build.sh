#!/usr/bin/env bash
# Builds both: the Windows programs, the simulated adapter and the tests, cross-built into build/
# (or $KAVREL_BUILD_DIR), and the native Linux program, its simulated adapter and tests into
# build/native/ (the program is build/native/bin/kavrel). Arguments go to both configure steps;
# KAVREL_BUILD_ONLY=native or =windows builds that one alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVREL_BUILD_DIR:-$root/build}
native=$build/native
only=${KAVREL_BUILD_ONLY:-}
mkdir -p "$build" "$native"
if [ "$only" != windows ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release "$@" >"$native/configure.log" 2>&1 ||
    { cat "$native/configure.log"; exit 1; }
  cmake --build "$native" -j "$(nproc)"
fi
if [ "$only" != native ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
  cmake --build "$build" -j "$(nproc)"
fi
