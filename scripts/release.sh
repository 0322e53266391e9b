#!/usr/bin/env bash
# Builds the release a Windows user downloads, from the committed tree (HEAD, or $KAVREL_RELEASE_COMMIT)
# and nothing else: dist/KavrelDVD-<version>-win64.zip (or in the folder given as the first argument),
# holding the stripped programs (the window's KavrelDVD.exe and the console's kavrel.exe), the user guide, the licences and SHA256SUMS.txt. Prints the zip's
# path and SHA-256.
#
# Two runs from the same commit give the same bytes, wherever they run: the PE header carries no
# time stamp, the binary no build path, and the zip's entries come in a fixed order with the commit's
# date and fixed attributes. $KAVREL_RELEASE_WORK names the build folder (a new temporary one by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
commit=$(git -C "$root" rev-parse --verify "${KAVREL_RELEASE_COMMIT:-HEAD}^{commit}")
if [ -z "${KAVREL_RELEASE_COMMIT:-}" ] && [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: building the commit $(git -C "$root" rev-parse --short HEAD); changes not committed are not in it" >&2
fi

work=${KAVREL_RELEASE_WORK:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/kavrel-release.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
rm -rf "$work/src" "$work/build"
mkdir -p "$work/src"
git -C "$root" archive --format=tar "$commit" | tar -x -C "$work/src"
src=$work/src
build=$work/build

# Everything dated takes the commit's date.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
version=$(sed -n 's/^project(KavrelDvdExtract VERSION \([0-9][0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt" >&2; exit 1; }

prefix_map="-ffile-prefix-map=$src=. -ffile-prefix-map=$build=."
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKAVREL_BUILD_TESTS=OFF \
      -DCMAKE_C_FLAGS="$prefix_map" -DCMAKE_CXX_FLAGS="$prefix_map" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$build" --target KavrelDVD kavrel -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

zip=$dist/KavrelDVD-$version-win64.zip
python3 - "$zip" "$build/bin" "$src" <<'PY'
import hashlib, os, sys, time, zipfile

zip_path, bin_dir, src = sys.argv[1:4]
# Text files get Windows line ends, and a byte-order mark when they are not plain ASCII, so that
# every Notepad reads them right.
def text(path):
    with open(path, 'rb') as f:
        data = f.read().replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')
    return data if data.isascii() else b'\xef\xbb\xbf' + data
files = []
for exe in ('KavrelDVD.exe', 'kavrel.exe'):
    with open(os.path.join(bin_dir, exe), 'rb') as f:
        files.append((exe, f.read()))
files += [('KavrelDVD.txt', text(os.path.join(src, 'docs', 'KavrelDVD.txt'))),
          ('LICENSE', text(os.path.join(src, 'LICENSE'))),
          ('THIRD-PARTY-NOTICES.txt', text(os.path.join(src, 'THIRD-PARTY-NOTICES.txt')))]
sums = ''.join('%s *%s\r\n' % (hashlib.sha256(data).hexdigest(), name) for name, data in files)
files.append(('SHA256SUMS.txt', sums.encode('ascii')))

# The zip format keeps local time to two seconds, from 1980 on.
date = time.gmtime(max(int(os.environ['SOURCE_DATE_EPOCH']), 315532800))[:6]
with zipfile.ZipFile(zip_path + '.part', 'w') as z:
    for name, data in files:
        info = zipfile.ZipInfo(name, date_time=date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0          # MS-DOS attributes: a plain file
        info.external_attr = 0x20       # FILE_ATTRIBUTE_ARCHIVE
        z.writestr(info, data, compresslevel=9)
os.replace(zip_path + '.part', zip_path)
PY

echo "$zip"
echo "SHA-256: $(sha256sum "$zip" | cut -d' ' -f1)"
