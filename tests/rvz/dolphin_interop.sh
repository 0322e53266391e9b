#!/usr/bin/env bash
# RVZ files exchanged with Dolphin (Debian's dolphin-tool), on the RVZ tests' small GameCube disc:
# - an RVZ this tool writes is verified by dolphin-tool with the ISO's CRC32 and SHA-1, and Dolphin
#   converts it back to the ISO's bytes;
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

# Dolphin takes a GameCube disc of a few MiB; its size need not be a multiple of a chunk.
"$bin/make_test_disc" "$work/disc.iso" 0x41A000 || exit 1
iso_sums=$(python3 - "$work/disc.iso" <<'PY'
import hashlib, sys, zlib
data = open(sys.argv[1], 'rb').read()
print('CRC32: %08x SHA1: %s' % (zlib.crc32(data), hashlib.sha1(data).hexdigest()))
PY
)
echo "the disc: $iso_sums"

for settings in "131072 5" "32768 0" "2097152 22"; do
  set -- $settings
  ours=$work/ours-$1-$2.rvz
  "$bin/rvz_tool" write "$work/disc.iso" "$ours" "$1" "$2" || { fail "writing $ours"; continue; }
  sums=$("$dolphin" verify -i "$ours" 2>&1 | sed -n 's/^\(CRC32\|SHA1\): \(.*\)$/\1: \2/p' | tr '\n' ' ' | sed 's/ $//')
  [ "$sums" = "$iso_sums" ] || fail "dolphin-tool verify of our RVZ (chunk $1, level $2): '$sums'"
  rm -f "$work/back.iso"
  "$dolphin" convert -f iso -i "$ours" -o "$work/back.iso" >"$work/log" 2>&1 || { cat "$work/log"; fail "Dolphin converting our RVZ (chunk $1, level $2)"; continue; }
  cmp -s "$work/back.iso" "$work/disc.iso" || fail "Dolphin's ISO of our RVZ (chunk $1, level $2) differs"
  echo "ours, chunk $1, level $2: $(stat -c %s "$ours") bytes; Dolphin verifies it and converts it back"
done

for chunk in 32768 131072 2097152 4194304; do
  for compression in zstd none; do
    theirs=$work/dolphin-$chunk-$compression.rvz
    "$dolphin" convert -f rvz -b "$chunk" -c "$compression" -l 5 -i "$work/disc.iso" -o "$theirs" >"$work/log" 2>&1 ||
      { cat "$work/log"; fail "Dolphin writing an RVZ (chunk $chunk, $compression)"; continue; }
    if "$bin/rvz_tool" read "$theirs" "$work/read.iso"; then
      cmp -s "$work/read.iso" "$work/disc.iso" || fail "Dolphin's RVZ (chunk $chunk, $compression) reads to other bytes"
    else
      fail "reading Dolphin's RVZ (chunk $chunk, $compression)"
    fi
    echo "Dolphin's, chunk $chunk, $compression: $(stat -c %s "$theirs") bytes; read back to the disc's bytes"
  done
done
[ $failures -eq 0 ] && echo "every RVZ went both ways"
exit $((failures > 0))
