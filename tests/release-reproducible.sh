#!/usr/bin/env bash
# Builds the releases of HEAD twice, in two folders of different names, and fails when the two
# zips or the two Debian packages differ in any byte, naming what differs. Then installs the
# package with apt on a fresh Debian 12 (a minimal chroot of Debian's packages, which apt-get
# completes with the package's Depends) and runs kavrel --version and --help there.
#
# The chroot and the packages of the Depends come from $KAVREL_TEST_CACHE (/var/cache/kavrel-test
# by default), where scripts/debian12-chroot.sh (started by scripts/setup.sh) put them; apt runs in a
# network namespace of its own and reaches no mirror. Without root or the chroot that part is
# skipped, with a "skipped:" line that says why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/kavrel-reproducible.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
KAVREL_RELEASE_COMMIT=$commit KAVREL_RELEASE_WORK=$tmp/first bash "$root/scripts/release.sh" "$tmp/dist-1"
KAVREL_RELEASE_COMMIT=$commit KAVREL_RELEASE_WORK=$tmp/a-second-build-folder bash "$root/scripts/release.sh" "$tmp/dist-2"
status=0

first=$(ls "$tmp"/dist-1/*.zip)
second=$(ls "$tmp"/dist-2/*.zip)
if cmp -s "$first" "$second"; then
  echo "the two builds give the same zip: $(sha256sum "$first" | cut -d' ' -f1)"
else
  status=1
  echo "the two builds give other zips:"
  python3 - "$first" "$second" <<'PY'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
names = sorted(set(a.namelist()) | set(b.namelist()))
for n in names:
    ia, ib = (z.getinfo(n) if n in z.namelist() else None for z in (a, b))
    if not ia or not ib:
        print('  %s: only in the %s build' % (n, 'first' if ia else 'second'))
    elif a.read(n) != b.read(n):
        print('  %s: other content' % n)
    elif (ia.date_time, ia.external_attr, ia.compress_type) != (ib.date_time, ib.external_attr, ib.compress_type):
        print('  %s: other date or attributes' % n)
if a.namelist() != b.namelist():
    print('  other order: %s / %s' % (a.namelist(), b.namelist()))
PY
fi

deb=$(ls "$tmp"/dist-1/*.deb)
deb2=$(ls "$tmp"/dist-2/*.deb)
if cmp -s "$deb" "$deb2"; then
  echo "the two builds give the same package: $(sha256sum "$deb" | cut -d' ' -f1)"
else
  status=1
  echo "the two builds give other packages:"
  diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$deb2") | sed 's/^/  /' || true
  diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$deb2") | sed 's/^/  /' || true
  dpkg-deb -x "$deb" "$tmp/files-1"
  dpkg-deb -x "$deb2" "$tmp/files-2"
  diff -r -q "$tmp/files-1" "$tmp/files-2" | sed 's/^/  /' || true
fi

# ---- The package on a fresh Debian 12 ----

skip() {
  echo "skipped: the package on a fresh Debian 12: $*"
  exit $status
}
[ "$(id -u)" = 0 ] || skip "a chroot needs root"
cache=${KAVREL_TEST_CACHE:-/var/cache/kavrel-test}
tarball=$cache/debian12-apt.tar
# scripts/setup.sh may still be making it in the background.
[ -f "$cache/making.lock" ] && flock -s "$cache/making.lock" true
[ -f "$tarball" ] || skip "no chroot in $cache (scripts/setup.sh makes it with scripts/debian12-chroot.sh; its log: $cache/making.log)"
start=$(date +%s)
chroot=$tmp/debian12
mkdir "$chroot"
tar -x -p --numeric-owner -f "$tarball" -C "$chroot"
cp "$cache"/archives/*.deb "$chroot/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$chroot/tmp/"
package=/tmp/$(basename "$deb")
# In a network namespace of its own: apt finds every package it needs in the chroot's cache and
# reaches no mirror.
in_chroot() {
  unshare -n chroot "$chroot" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}
# unsafe-io: dpkg skips its fsyncs in a chroot that is thrown away.
if ! in_chroot apt-get install -y -q -o Dpkg::Options::=--force-unsafe-io "$package" >"$tmp/apt.log" 2>&1; then
  tail -n 30 "$tmp/apt.log"
  echo "apt-get install $(basename "$deb") failed on a fresh Debian 12 (its last lines above)"
  exit 1
fi

expected="Kavrel DVD Extract Tool $(dpkg-deb -f "$deb" Version)"
version=$(in_chroot kavrel --version 2>&1) || { echo "kavrel --version failed on Debian 12: $version"; exit 1; }
if [ "$version" != "$expected" ]; then
  echo "kavrel --version on Debian 12 printed '$version', not '$expected'"
  exit 1
fi
in_chroot kavrel --help >/dev/null 2>"$tmp/help.err" ||
  { cat "$tmp/help.err"; echo "kavrel --help failed on Debian 12"; exit 1; }
echo "apt installed the package on a fresh Debian 12 and kavrel --version printed '$version'" \
     "($(( $(date +%s) - start )) s)"
exit $status
