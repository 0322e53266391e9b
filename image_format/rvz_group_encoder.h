// One group of the disc as the RVZ writer stores it: all zeros as nothing; its retail padding and
// runs of zeros packed into seeds; then compressed with Zstandard. Each step is kept only when it
// makes the group smaller, as Dolphin keeps it. One encoder per thread.
#pragma once
#include <stdint.h>

struct GroupEncoder;

// At Zstandard's `level` (0: no compression). Null without memory.
GroupEncoder* StartGroupEncoder(int level);
void EndGroupEncoder(GroupEncoder* encoder);  // null is fine
// The most a stored group of `chunkBytes` can take.
uint32_t MostStoredBytes(uint32_t chunkBytes);

struct EncodedGroup {
  const uint8_t* stored;  // the bytes to store (the input or one of the buffers), `storedBytes` of them
  uint32_t storedBytes;   // 0: the group is all zeros
  bool compressed;
  uint32_t packedBytes;   // 0: not packed
};
// Encodes the group of `length` bytes at `discOffset` of the disc whose game ID and disc number are
// `gameId` and `discNumber`, into the caller's buffers: `packed` of MostPackedBytes(chunkBytes) and
// `compressed` of MostStoredBytes(chunkBytes) bytes.
void EncodeGroup(GroupEncoder* encoder, const uint8_t* bytes, uint32_t length, uint64_t discOffset,
                 const uint8_t gameId[4], uint8_t discNumber, uint8_t* packed, uint8_t* compressed,
                 EncodedGroup* encoded);
