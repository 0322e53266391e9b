/*
 * EncodeGroup tries each step in turn and leaves `encoded` pointing at the smallest form so far.
 * All-zero input stores nothing. The packed form replaces the input only when PackGroup returns a
 * nonzero size. The Zstandard output replaces either form only when it is strictly smaller. A
 * level of 0 creates no context, so encoding then stops after packing.
 */
#include "rvz_group_encoder.h"

#include <string.h>
#include <zstd.h>

#include <new>

#include "rvz_packing.h"
#include "rvz_tables.h"

struct GroupEncoder {
  int level = 0;
  ZSTD_CCtx* zstd = nullptr;
};

uint32_t MostStoredBytes(uint32_t chunkBytes) { return uint32_t(ZSTD_compressBound(MostPackedBytes(chunkBytes))); }

GroupEncoder* StartGroupEncoder(int level) {
  GroupEncoder* encoder = new (std::nothrow) GroupEncoder;
  if (!encoder) return nullptr;
  encoder->level = level;
  encoder->zstd = level > 0 ? ZSTD_createCCtx() : nullptr;
  if (level > 0 && !encoder->zstd) {
    EndGroupEncoder(encoder);
    return nullptr;
  }
  return encoder;
}

void EndGroupEncoder(GroupEncoder* encoder) {
  if (!encoder) return;
  ZSTD_freeCCtx(encoder->zstd);
  delete encoder;
}

static bool AllZero(const uint8_t* bytes, uint32_t length) {
  // Compares the buffer with itself shifted by one byte: when the first byte is zero, a match
  // means every byte is zero.
  return length == 0 || (bytes[0] == 0 && memcmp(bytes, bytes + 1, length - 1) == 0);
}

void EncodeGroup(GroupEncoder* encoder, const uint8_t* bytes, uint32_t length, uint64_t discOffset,
                 const uint8_t gameId[4], uint8_t discNumber, uint8_t* packed, uint8_t* compressed,
                 EncodedGroup* encoded) {
  *encoded = EncodedGroup{bytes, length, false, 0};
  if (AllZero(bytes, length)) {
    encoded->storedBytes = 0;
    return;
  }
  encoded->packedBytes = PackGroup(bytes, length, discOffset, gameId, discNumber, packed);
  if (encoded->packedBytes) {
    encoded->stored = packed;
    encoded->storedBytes = encoded->packedBytes;
  }
  if (!encoder->zstd) return;
  size_t size = ZSTD_compressCCtx(encoder->zstd, compressed, MostStoredBytes(length), encoded->stored,
                                  encoded->storedBytes, encoder->level);
  // A Zstandard error, or output that is not smaller, keeps the earlier form. For example, 32768
  // stored bytes that compress to 40000 are stored as they are.
  if (!ZSTD_isError(size) && size < encoded->storedBytes) {
    encoded->stored = compressed;
    encoded->storedBytes = uint32_t(size);
    encoded->compressed = true;
  }
}
