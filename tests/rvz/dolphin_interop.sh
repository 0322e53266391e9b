#!/usr/bin/env bash
# RVZ files exchanged with Dolphin (Debian's dolphin-tool), on the RVZ tests' small GameCube discs:
# - an RVZ this tool writes is verified by dolphin-tool with the ISO's CRC32 and SHA-1, and Dolphin
#   converts it back to the ISO's bytes (one of them with its group table after the groups);
# - Dolphin's RVZ of the same disc, at chunk sizes of 32 KiB, 128 KiB, 2 MiB and 4 MiB, with
#   Zstandard and with no compression, reads back through this tool to the ISO's bytes.
# Usage: dolphin_interop.sh BIN_FOLDER (with make_test_disc and rvz_tool).
set -u
bin=${1:?usage: dolphin_interop.sh BIN_FOLDER}
dolphin=${KAVREL_DOLPHIN_TOOL:-/usr/games/dolphin-tool}
if [ ! -x "$dolphin" ]; then
  echo "skipped: $dolphin is not installed (Debian's dolphin-emu)"
  exit 0
fi
work=$(mktemp -d /tmp/kavrel-rvz-dolphin.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The CRC32 and SHA-1 of a file, as dolphin-tool verify prints them.
sums_of() {
  python3 -c 'import hashlib, sys, zlib
data = open(sys.argv[1], "rb").read()
print("CRC32: %08x SHA1: %s" % (zlib.crc32(data), hashlib.sha1(data).hexdigest()))' "$1"
}

# Ours of DISC.iso at CHUNK and LEVEL: Dolphin verifies it and converts it back to the same bytes.
ours_to_dolphin() {
  local iso=$work/$1.iso ours=$work/ours-$1-$2-$3.rvz sums
  "$bin/rvz_tool" write "$iso" "$ours" "$2" "$3" || { fail "writing $ours"; return; }
  sums=$("$dolphin" verify -i "$ours" 2>&1 | sed -n 's/^\(CRC32\|SHA1\): \(.*\)$/\1: \2/p' | tr '\n' ' ' | sed 's/ $//')
  [ "$sums" = "$(sums_of "$iso")" ] || fail "dolphin-tool verify of our RVZ of $1 (chunk $2, level $3): '$sums'"
  rm -f "$work/back.iso"
  "$dolphin" convert -f iso -i "$ours" -o "$work/back.iso" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "Dolphin converting our RVZ of $1 (chunk $2, level $3)"; return; }
  cmp -s "$work/back.iso" "$iso" || fail "Dolphin's ISO of our RVZ of $1 (chunk $2, level $3) differs"
  echo "ours of $1, chunk $2, level $3: $(stat -c %s "$ours") bytes; Dolphin verifies it and converts it back"
}

# Dolphin's of disc.iso at CHUNK with COMPRESSION: this tool reads it to the same bytes.
dolphin_to_ours() {
  local theirs=$work/dolphin-$1-$2.rvz
  "$dolphin" convert -f rvz -b "$1" -c "$2" -l 5 -i "$work/disc.iso" -o "$theirs" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "Dolphin writing an RVZ (chunk $1, $2)"; return; }
  "$bin/rvz_tool" read "$theirs" "$work/read.iso" || { fail "reading Dolphin's RVZ (chunk $1, $2)"; return; }
  cmp -s "$work/read.iso" "$work/disc.iso" || fail "Dolphin's RVZ (chunk $1, $2) reads to other bytes"
  echo "Dolphin's, chunk $1, $2: $(stat -c %s "$theirs") bytes; read back to the disc's bytes"
}

# Dolphin takes a GameCube disc of a few MiB; its size need not be a multiple of a chunk. The varied
# disc's group table hardly compresses and goes after the groups.
"$bin/make_test_disc" "$work/disc.iso" 0x41A000 || exit 1
"$bin/make_test_disc" "$work/varied.iso" varied 300 || exit 1
echo "the disc: $(sums_of "$work/disc.iso")"
ours_to_dolphin disc 131072 5
ours_to_dolphin disc 32768 0
ours_to_dolphin disc 2097152 22
ours_to_dolphin varied 32768 5
for chunk in 32768 131072 2097152 4194304; do
  dolphin_to_ours "$chunk" zstd
  dolphin_to_ours "$chunk" none
done
[ $failures -eq 0 ] && echo "every RVZ went both ways"
exit $((failures > 0))
