/*
 * Turns one group-table entry back into disc bytes: DecodeGroup reads the stored bytes,
 * decompresses them when the entry is flagged, then unpacks them when the group is packed. A
 * GroupDecoder holds one Zstandard context and two scratch buffers, sized from the layout's
 * largest stored and packed groups, so no group allocates. StartGroupDecoder comes first, and
 * EndGroupDecoder frees everything.
 */
#include "rvz_group.h"

#include <stdlib.h>
#include <string.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

#include "file_reads.h"
#include "rvz_packing.h"

struct GroupDecoder {
  ZSTD_DCtx* zstd = nullptr;
  uint8_t* stored = nullptr;  // a group's bytes as the file holds them
  uint8_t* packed = nullptr;  // a packed group's runs
};

GroupDecoder* StartGroupDecoder(const RvzLayout& layout, ImageError* error) {
  GroupDecoder* decoder = new (std::nothrow) GroupDecoder;
  if (!decoder) return NoMemory(error), nullptr;
  decoder->zstd = ZSTD_createDCtx();
  // The extra byte keeps each size nonzero, since malloc(0) may return null and would then be
  // reported as no memory.
  decoder->stored = (uint8_t*)malloc(layout.mostStoredBytes + 1);
  decoder->packed = (uint8_t*)malloc(layout.mostPackedBytes + 1);
  if (!decoder->zstd || !decoder->stored || !decoder->packed) {
    EndGroupDecoder(decoder);
    return NoMemory(error), nullptr;
  }
  return decoder;
}

void EndGroupDecoder(GroupDecoder* decoder) {
  if (!decoder) return;
  ZSTD_freeDCtx(decoder->zstd);
  free(decoder->stored);
  free(decoder->packed);
  delete decoder;
}

// Decompresses the stored bytes into exactly `bytes` at `out`.
static int Decompress(GroupDecoder* decoder, const RvzGroup& group, uint8_t* out, uint32_t bytes, ImageError* error) {
  // The destination holds exactly `bytes`, so a frame that would decompress to more fails with
  // dstSize_tooSmall instead of writing past it.
  size_t got = ZSTD_decompressDCtx(decoder->zstd, out, bytes, decoder->stored, group.storedBytes);
  if (ZSTD_isError(got)) {
    if (ZSTD_getErrorCode(got) == ZSTD_error_dstSize_tooSmall)
      return Damaged(error, GroupAt(group) + " decompresses to more than its size");
    return Damaged(error, GroupAt(group) + " does not decompress");
  }
  if (got != bytes) return Damaged(error, GroupAt(group) + " does not decompress to its size");
  return 1;
}

int DecodeGroup(GroupDecoder* decoder, InputFile* file, const RvzGroup& group, uint8_t* out, ImageError* error) {
  // A stored size of 0 marks an all-zero group, which has nothing in the file.
  if (group.storedBytes == 0) {
    memset(out, 0, group.discBytes);
    return 1;
  }
  // Where the stored bytes go: straight to `out` when they need neither step, else to a buffer.
  uint8_t* runs = group.packedBytes ? decoder->packed : out;
  uint32_t runBytes = group.packedBytes ? group.packedBytes : group.discBytes;
  // For example, a packed, uncompressed group reads into the packed buffer, and UnpackGroup then
  // writes `out`.
  if (!ReadExactly(file, group.fileOffset, group.compressed ? decoder->stored : runs, group.storedBytes, error))
    return 0;
  if (group.compressed && !Decompress(decoder, group, runs, runBytes, error)) return 0;
  if (group.packedBytes && !UnpackGroup(runs, runBytes, group.discOffset, out, group.discBytes))
    return Damaged(error, GroupAt(group) + " does not unpack to its size");
  return 1;
}
