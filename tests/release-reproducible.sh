#!/usr/bin/env bash
# Builds the release of HEAD twice, in two folders of different names, and fails when the two zips
# differ in any byte, naming the entries that differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/kavrel-reproducible.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
KAVREL_RELEASE_COMMIT=$commit KAVREL_RELEASE_WORK=$tmp/first bash "$root/scripts/release.sh" "$tmp/zip-1"
KAVREL_RELEASE_COMMIT=$commit KAVREL_RELEASE_WORK=$tmp/a-second-build-folder bash "$root/scripts/release.sh" "$tmp/zip-2"
first=$(ls "$tmp"/zip-1/*.zip)
second=$(ls "$tmp"/zip-2/*.zip)
if cmp -s "$first" "$second"; then
  echo "the two builds give the same zip: $(sha256sum "$first" | cut -d' ' -f1)"
  exit 0
fi
echo "the two builds differ:"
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
exit 1
