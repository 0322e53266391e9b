#!/usr/bin/env bash
# Makes, once, what the releases' test (tests/release-reproducible.sh) installs the Debian package
# into, so that the test itself reaches no other machine: a fresh Debian 12 (mmdebstrap, variant
# apt, with its package lists) as a tarball, and the packages of the libraries the native kavrel
# links, fetched beside it. Both are kept in $KAVREL_TEST_CACHE (/var/cache/kavrel-test by
# default) until it is emptied. Needs root, mmdebstrap and a Debian 12 mirror in
# /etc/apt/sources.list*; without them it says so and the test skips that part.
set -euo pipefail
cache=${KAVREL_TEST_CACHE:-/var/cache/kavrel-test}
tarball=$cache/debian12-apt.tar
[ -f "$tarball" ] && exit 0
# --background (scripts/setup.sh): starts the making and returns. The maker holds a lock on
# making.lock until it is done, and the test waits for that lock.
if [ "${1:-}" = --background ]; then
  [ "$(id -u)" = 0 ] || exit 0
  mkdir -p "$cache"
  exec 9>"$cache/making.lock"
  flock -n 9 || exit 0  # already being made
  echo "debian12-chroot.sh: making a Debian 12 chroot for the releases' test in the background (log: $cache/making.log)"
  setsid bash "$0" >"$cache/making.log" 2>&1 </dev/null &  # inherits the lock through fd 9
  exit 0
fi
note() { echo "debian12-chroot.sh: no Debian 12 chroot for the releases' test: $*"; exit 0; }
[ "$(id -u)" = 0 ] || note "making one needs root"
command -v mmdebstrap >/dev/null || note "mmdebstrap is not installed"
# The Debian 12 suites apt uses here, as one-line entries for the chroot's sources.list.
mapfile -t sources < <(python3 "$(dirname "$0")/debian12-sources.py" | sed 's/^\([^ ]*\) \(.*\)/deb \1 \2 main/')
[ ${#sources[@]} -gt 0 ] || note "no Debian 12 (bookworm) source in /etc/apt/sources.list*"

# What the package's Depends name beyond the apt variant (dpkg-shlibdeps, in scripts/release.sh), with
# what they recommend, as apt installs it for a user.
libraries="libcurl4 libxml2 libssl3 zlib1g libzstd1 libftdi1-2 libsystemd0"
start=$(date +%s)
rm -rf "$cache/archives" "$tarball".*.part
mkdir -p "$cache/archives"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! mmdebstrap --variant=apt --format=tar --skip=cleanup/apt/lists \
     --customize-hook="chroot \"\$1\" apt-get install -q -y --download-only -o APT::Install-Recommends=true $libraries" \
     --customize-hook="cp \"\$1\"/var/cache/apt/archives/*.deb \"$cache/archives/\"" \
     bookworm "$tarball.$$.part" "${sources[@]}" >"$log" 2>&1; then
  tail -n 20 "$log"
  rm -rf "$tarball.$$.part" "$cache/archives"
  note "mmdebstrap failed (its last lines above)"
fi
mv "$tarball.$$.part" "$tarball"
echo "a Debian 12 chroot for the releases' test, made in $(( $(date +%s) - start )) s: $tarball"
