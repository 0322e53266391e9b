#!/usr/bin/env bash
# Cross-builds Zstandard for the Windows programs, which link it statically: Debian has no mingw-w64
# package of it, so this fetches Debian's own source package of libzstd (the installed libzstd-dev's
# version, which the native build uses, or else the newest the mirrors serve) and builds its library
# alone, no programs, with fixed flags, into a folder outside the work tree that every checkout on the
# machine shares: $KAVREL_BUILD_CACHE/zstd-mingw-<version> (/var/cache/kavrel-build by default),
# holding include/zstd.h and lib/libzstd.a. Done once; skipped when such a folder is there. CMake
# finds it (KAVREL_ZSTD_MINGW_DIR). Run by scripts/setup.sh, as root.
#
# apt-get source needs a deb-src entry, which this machine's apt may not have: the call gets one of
# its own, in a temporary sources list, package lists and cache, so that apt's own configuration
# and lists stay as they were.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${KAVREL_BUILD_CACHE:-/var/cache/kavrel-build}
built() { compgen -G "$cache/zstd-mingw-*/lib/libzstd.a" >/dev/null; }
built && exit 0
mkdir -p "$cache"
exec 9>"$cache/zstd-mingw.lock"
flock 9  # another checkout's set-up may be building it
built && exit 0

work=$(mktemp -d /tmp/kavrel-zstd.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
python3 "$here/debian12-sources.py" | sed 's/^\([^ ]*\) \(.*\)/deb-src \1 \2 main/' >"$work/sources.list"
[ -s "$work/sources.list" ] || { echo "zstd-mingw.sh: no Debian 12 (bookworm) source in /etc/apt/sources.list*" >&2; exit 1; }
apt_own=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=- \
         -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
apt-get "${apt_own[@]}" update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
# The security mirror may serve no sources: then an older version of the same release.
installed=$(dpkg-query -W -f '${source:Version}' libzstd-dev 2>/dev/null || true)
version=
for candidate in $installed $(apt-cache "${apt_own[@]}" showsrc libzstd | sed -n 's/^Version: //p' | sort -rV); do
  if (cd "$work/src" && apt-get "${apt_own[@]}" source -q "libzstd=$candidate") >>"$work/apt.log" 2>&1; then
    version=$candidate
    break
  fi
  rm -rf "${work:?}/src/"*
done
[ -n "$version" ] || { cat "$work/apt.log"; echo "zstd-mingw.sh: no source of libzstd could be fetched" >&2; exit 1; }
target=$cache/zstd-mingw-$version
src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libzstd-*' | head -n 1)
[ -d "$src/lib" ] || { echo "zstd-mingw.sh: the source package has no lib/ folder" >&2; exit 1; }

# The library's C files only (no dictionary builder, no legacy formats, no assembly, no threads: the
# program runs its own), compiled in a fixed order with the build path mapped away, archived with
# no dates or owners (ar D).
cc=x86_64-w64-mingw32-gcc-posix
flags=(-O2 -DNDEBUG -DZSTD_DISABLE_ASM -DZSTD_LEGACY_SUPPORT=0 "-ffile-prefix-map=$src=." -I"$src/lib" -I"$src/lib/common")
out=$work/out
mkdir -p "$out/include" "$out/lib" "$work/obj"
objects=()
while read -r c; do
  o=$work/obj/$(echo "${c#$src/lib/}" | tr / _ | sed 's/\.c$/.o/')
  "$cc" "${flags[@]}" -c "$c" -o "$o"
  objects+=("$o")
done < <(find "$src/lib/common" "$src/lib/compress" "$src/lib/decompress" -name '*.c' | LC_ALL=C sort)
x86_64-w64-mingw32-ar rcD "$out/lib/libzstd.a" "${objects[@]}"
x86_64-w64-mingw32-ranlib -D "$out/lib/libzstd.a"
cp "$src/lib/zstd.h" "$src/lib/zstd_errors.h" "$out/include/"
cp "$src/LICENSE" "$out/LICENSE"
rm -rf "$target.part"
mv "$out" "$target.part"
mv "$target.part" "$target"
echo "zstd-mingw.sh: Zstandard $version for mingw-w64 in $target"
