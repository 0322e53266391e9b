// The disc's padding generator against bytes read from retail GameCube discs: the game code's
// first four letters, the disc number and the offset on the disc decide the bytes, restarting at
// every 32 KiB.
#include <gtest/gtest.h>

#include <vector>

#include "image_format/junk.h"

namespace {

// The padding at [offset, offset + length) of a retail disc, started afresh at each 32 KiB.
std::vector<uint8_t> DiscJunk(const char* gameId, uint8_t discNumber, uint64_t offset, uint32_t length) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t done = 0; done < length;) {
    const uint64_t at = offset + done;
    uint32_t piece = kJunkBlockBytes - uint32_t(at % kJunkBlockBytes);
    if (piece > length - done) piece = length - done;
    JunkGenerator generator;
    StartDiscJunk(&generator, (const uint8_t*)gameId, discNumber, at);
    NextJunk(&generator, &bytes[done], piece);
    done += piece;
  }
  return bytes;
}

TEST(Junk, RetailDiscBytes) {
  const struct {
    const char* what;
    const char* gameId;
    uint8_t discNumber;
    uint64_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a block's start", "GALE", 0, 0x600000,
       {0xE9, 0x47, 0x67, 0xBD, 0x41, 0x50, 0x4D, 0x5D, 0x61, 0x48, 0xB1, 0x99, 0xA0, 0x12, 0x0C, 0xBA}},
      {"the next block", "GALE", 0, 0x608000,
       {0xE2, 0xBB, 0xBD, 0x77, 0xDA, 0xB2, 0x22, 0x42, 0x1C, 0x0C, 0x0B, 0xFC, 0xAC, 0x06, 0xEA, 0xD0}},
      {"inside a block, after a file", "GPIE", 0, 0x322904,
       {0x97, 0xD8, 0x23, 0x0B, 0x12, 0xAA, 0x20, 0x45, 0xC2, 0xBD, 0x71, 0x8C, 0x30, 0x32, 0xC5, 0x2F}},
      {"across a block's end", "GM8E", 0, 0x27FF0,
       {0xAD, 0x6F, 0x21, 0xBE, 0x05, 0x57, 0x10, 0xED, 0xEA, 0xB0, 0x8E, 0xFD, 0x91, 0x58, 0xA2, 0x0E,
        0xDC, 0x0D, 0x59, 0xC0, 0x02, 0x98, 0xA5, 0x00, 0x39, 0x5B, 0x68, 0xA6, 0x5D, 0x53, 0x2D, 0xB6}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DiscJunk(c.gameId, c.discNumber, c.offset, uint32_t(c.bytes.size())), c.bytes) << c.what;
}

}  // namespace
