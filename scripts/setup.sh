#!/usr/bin/env bash
# Installs what the build, the demo, the tests and the release need on a fresh Debian machine (run as root).
set -euo pipefail
pkgs=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64 xvfb xauth googletest imagemagick x11-apps
      git python3 fuse3 python3-fusepy)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
