#!/usr/bin/env bash
# Installs what the builds, the demo, the tests and the releases need on a fresh Debian machine (run
# as root): mingw-w64 and Wine for the Windows programs, Debian's libraries for the native one.
set -euo pipefail
pkgs=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64 xvfb xauth googletest imagemagick x11-apps
      git python3 fuse3 python3-fusepy
      g++ pkg-config libcurl4-openssl-dev libxml2-dev libssl-dev zlib1g-dev libftdi1-dev libsystemd-dev
      libzstd-dev dpkg-dev dbus-daemon mmdebstrap strace
      dolphin-emu)  # dolphin-tool: the RVZ files are exchanged with Dolphin both ways
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Zstandard for the Windows programs, cross-built once from Debian's source package.
bash "$(dirname "$0")/zstd-mingw.sh"
# The fresh Debian 12 the releases' test installs the package into, made once, in the background:
# minutes of downloading that the builds need not wait for.
bash "$(dirname "$0")/debian12-chroot.sh" --background
