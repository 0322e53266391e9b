#!/usr/bin/env bash
# Builds the releases of HEAD twice, in two folders of different names, and fails when the two
# zips or the two Debian packages differ in any byte, naming what differs. Then installs the
# package with apt on a fresh Debian 12 (a minimal chroot of Debian's packages, which apt-get
# completes with the package's Depends from the mirror) and runs kavrel --version and --help there.
#
# The chroot is made with mmdebstrap from the Debian 12 sources in /etc/apt/sources.list*, once a
# day: its tarball and the packages apt fetched into it are kept in $KAVREL_TEST_CACHE
# (/var/cache/kavrel-test by default). Without root, mmdebstrap or a Debian 12 mirror that part is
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
[ "$(id -u)" = 0 ] || skip "making a chroot needs root"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (apt-get install mmdebstrap)"
# The Debian 12 suites apt uses here, as one-line entries for the chroot's sources.list.
mapfile -t sources < <(python3 - <<'PY'
import glob, re
def entries(path):
    text = open(path, encoding='utf-8', errors='replace').read()
    if path.endswith('.sources'):
        for stanza in re.split(r'\n\s*\n', text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith('#') or ':' not in line or line[0].isspace():
                    continue
                key, value = line.split(':', 1)
                fields[key.strip().lower()] = value.split()
            if fields.get('enabled', ['yes'])[0] == 'no' or 'deb' not in fields.get('types', []):
                continue
            for uri in fields.get('uris', []):
                for suite in fields.get('suites', []):
                    yield uri, suite, fields.get('components', [])
    else:
        for line in text.splitlines():
            words = re.sub(r'\[[^]]*\]', '', line.split('#', 1)[0]).split()
            if len(words) >= 3 and words[0] == 'deb':
                yield words[1], words[2], words[3:]
paths = ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list') +
                                           glob.glob('/etc/apt/sources.list.d/*.sources'))
for path in paths:
    try:
        for uri, suite, components in entries(path):
            if re.fullmatch(r'bookworm(-updates|-security)?', suite) and 'main' in components:
                print('deb %s %s main' % (uri, suite))
    except OSError:
        pass
PY
)
[ ${#sources[@]} -gt 0 ] || skip "no Debian 12 (bookworm) source in /etc/apt/sources.list*"

cache=${KAVREL_TEST_CACHE:-/var/cache/kavrel-test}
tarball=$cache/debian12-apt-$(date -u +%Y%m%d).tar
mkdir -p "$cache/archives"
start=$(date +%s)
if [ ! -f "$tarball" ]; then
  rm -f "$cache"/debian12-apt-*.tar "$cache"/archives/*.deb
  # The apt variant: the essential packages and apt, with the package lists kept for apt-get.
  if ! mmdebstrap --variant=apt --format=tar --skip=cleanup/apt/lists bookworm "$tarball.$$.part" \
       "${sources[@]}" >"$tmp/mmdebstrap.log" 2>&1; then
    tail -n 20 "$tmp/mmdebstrap.log"
    rm -f "$tarball.$$.part"
    skip "mmdebstrap could not make a Debian 12 chroot (its last lines above)"
  fi
  mv "$tarball.$$.part" "$tarball"
  echo "Debian 12 chroot made in $(( $(date +%s) - start )) s, kept as $tarball"
fi
start=$(date +%s)
chroot=$tmp/debian12
mkdir "$chroot"
tar -x -p --numeric-owner -f "$tarball" -C "$chroot"
[ -f /etc/resolv.conf ] && cp -L /etc/resolv.conf "$chroot/etc/resolv.conf"
cp "$cache"/archives/*.deb "$chroot/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$chroot/tmp/"
package=/tmp/$(basename "$deb")
in_chroot() { chroot "$chroot" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# unsafe-io: dpkg skips its fsyncs in a chroot that is thrown away.
if ! in_chroot apt-get install -y -q -o Dpkg::Options::=--force-unsafe-io "$package" >"$tmp/apt.log" 2>&1; then
  tail -n 30 "$tmp/apt.log"
  echo "apt-get install $(basename "$deb") failed on a fresh Debian 12 (its last lines above)"
  exit 1
fi
cp -n "$chroot"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true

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
