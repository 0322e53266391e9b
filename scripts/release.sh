#!/usr/bin/env bash
# Builds the releases from the committed tree (HEAD, or $KAVREL_RELEASE_COMMIT) and nothing else,
# into dist/ (or the folder given as the first argument), and prints each one's path and SHA-256:
# - KavrelDVD-<version>-win64.zip, for Windows: the stripped programs (the window's KavrelDVD.exe
#   and the console's kavrel.exe), the user guide, the licences and SHA256SUMS.txt;
# - kavrel_<version>_<arch>.deb, for Debian 12: the native kavrel in /usr/bin, its man
#   page, the user guide, the copyright file and the adapter's udev rule, depending on the Debian
#   packages of the libraries it links (dpkg-shlibdeps reads them from the installed ones).
#
# Two runs from the same commit give the same bytes, wherever they run: the PE header carries no
# time stamp, neither program a build path, the zip's entries come in a fixed order with the
# commit's date and fixed attributes, and the package's files have fixed modes, root as owner and
# the commit's date, compressed with fixed settings (dpkg-deb sorts the entries and dates the
# archive from SOURCE_DATE_EPOCH). $KAVREL_RELEASE_WORK names the build folder (a new temporary
# one by default).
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
rm -rf "$work/src" "$work/build" "$work/build-native" "$work/deb" "$work/shlibs"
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


# The native program, from the same sources in a build folder of its own. --as-needed: it names
# only the libraries it calls, so the package depends on no others; relro and now: its relocations
# are resolved at start and made read-only, as Debian's packages have them.
native=$work/build-native
native_map="-ffile-prefix-map=$src=. -ffile-prefix-map=$native=."
cmake -S "$src" -B "$native" -DCMAKE_BUILD_TYPE=Release -DKAVREL_BUILD_TESTS=OFF \
      -DCMAKE_C_FLAGS="$native_map" -DCMAKE_CXX_FLAGS="$native_map" \
      -DCMAKE_EXE_LINKER_FLAGS="-Wl,--as-needed -Wl,-z,relro -Wl,-z,now" >"$work/configure-native.log" 2>&1 ||
  { cat "$work/configure-native.log"; exit 1; }
cmake --build "$native" --target kavrel -j 2 >"$work/build-native.log" 2>&1 ||
  { cat "$work/build-native.log"; exit 1; }

# The package's tree: modes set here, not taken from the checkout; texts compressed with no name
# or time in the gzip header.
rule=$src/packaging/linux/60-kavrel.rules
[ -f "$rule" ] || { echo "release.sh: packaging/linux/60-kavrel.rules is not in the commit" >&2; exit 1; }
umask 022
pkg=$work/deb
doc=$pkg/usr/share/doc/kavrel
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/lib/udev/rules.d" "$pkg/usr/share/man/man1" "$doc"
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
      -o "$pkg/usr/bin/kavrel" "$native/bin/kavrel"
cp "$rule" "$pkg/usr/lib/udev/rules.d/60-kavrel.rules"
gzip -9n <"$src/docs/KavrelDVD.txt" >"$doc/KavrelDVD.txt.gz"
# The man page's header takes the release's version and the commit's date.
date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
sed "s/^\.TH .*/.TH KAVREL 1 $date \"Kavrel DVD Extract Tool $version\" \"User Commands\"/" "$src/docs/kavrel.1" |
  gzip -9n >"$pkg/usr/share/man/man1/kavrel.1.gz"
# The copyright file: packaging/linux/copyright, with LICENSE's holder and text filled in.
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
{ sed "s/@COPYRIGHT@/$holder/" "$src/packaging/linux/copyright"
  sed '1,/^Copyright (c) /d' "$src/LICENSE" | sed '/./,$!d; s/^$/./; s/^/ /'
} >"$doc/copyright"
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -exec chmod 0644 {} +
chmod 0755 "$pkg/usr/bin/kavrel"

# Depends: the packages of the libraries the program links, each at the least version that has
# the symbols it uses (from the libraries' symbols files). dpkg-shlibdeps runs beside a
# debian/control.
mkdir -p "$work/shlibs/debian"
printf 'Source: kavrel\n\nPackage: kavrel\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$pkg/usr/bin/kavrel")
depends=${depends#shlibs:Depends=}
[ -n "$depends" ] || { echo "release.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
arch=$(dpkg --print-architecture)
# Installed-Size as dpkg-gencontrol counts it: each file's KiB rounded up, one for anything else.
size=$(find "$pkg/usr" -printf '%y %s\n' | awk '{ n += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print n }')
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: kavrel
Version: $version
Architecture: $arch
Maintainer: Kavrel DVD Extract Tool authors <dev@kavrel.invalid>
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Description: copy GameCube and Wii discs from the console through a USB adapter
 kavrel copies a GameCube or Wii game disc out of the console onto the
 computer through the Kavrel USB adapter (an FTDI-based device), while the
 console runs its companion program, and writes a raw disc image with a
 record of the dump beside it. It checks every dump, and any image file,
 against Redump's lists of known good dumps, which it downloads.
 .
 Commands: dump, check (a disc read and checked without saving an image),
 verify (image files; as text or JSON Lines) and dats. The package installs
 a udev rule that gives the logged-in user access to the adapter.
CONTROL
(cd "$pkg" && find usr -type f | sort | xargs md5sum) >"$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$dist/kavrel_${version}_$arch.deb
# One compressor thread: xz's threaded encoder cuts the stream into blocks, and its bytes would
# then depend on the machine's cores.
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$pkg" "$deb.part" >/dev/null
mv "$deb.part" "$deb"

echo "$zip"
echo "SHA-256: $(sha256sum "$zip" | cut -d' ' -f1)"
echo "$deb"
echo "SHA-256: $(sha256sum "$deb" | cut -d' ' -f1)"
