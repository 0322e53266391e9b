#include "rvz_packing.h"

#include <string.h>

#include "junk.h"
#include "rvz_layout.h"

static bool AllZero(const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if (bytes[i]) return false;
  return true;
}

int UnpackGroup(const uint8_t* packed, uint32_t packedBytes, uint64_t discOffset, uint8_t* out, uint32_t outBytes) {
  uint32_t in = 0, done = 0;
  JunkGenerator junk;
  while (in < packedBytes) {
    if (packedBytes - in < 4) return 0;
    const uint32_t head = Be32(packed + in);
    in += 4;
    const uint32_t length = head & ~kRunJunkBit;
    if (length > outBytes - done) return 0;
    if (head & kRunJunkBit) {
      if (packedBytes - in < kJunkSeedBytes) return 0;
      const uint8_t* seed = packed + in;
      in += kJunkSeedBytes;
      if (AllZero(seed, kJunkSeedBytes)) {
        memset(out + done, 0, length);  // the generator gives zeros from zeros
      } else {
        StartJunk(&junk, seed, uint32_t((discOffset + done) % kJunkBlockBytes));
        NextJunk(&junk, out + done, length);
      }
    } else {
      if (packedBytes - in < length) return 0;
      memcpy(out + done, packed + in, length);
      in += length;
    }
    done += length;
  }
  return done == outBytes;
}
