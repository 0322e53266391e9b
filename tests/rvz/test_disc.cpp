// The test disc, region by region. The padding restarts at each 32 KiB block of the disc, seeded
// by the block's place, as a mastered disc's does.
#include "test_disc.h"

#include <string.h>

#include "image_format/junk.h"

namespace {

// DATA is pseudo-random and barely compresses, TEXT repeats and compresses, ZEROS keeps the
// vector's zero bytes, and JUNK is the padding generator's output.
enum Fill { DATA, TEXT, ZEROS, JUNK };
struct Region {
  uint64_t start;
  Fill fill;
};
// Up to the next region's start; the last runs to the disc's end.
const Region kRegions[] = {
    {0x440, DATA},     {0x9000, TEXT},    {0x9123, JUNK},    {0x40000, ZEROS},  {0x48000, DATA},
    {0x50010, ZEROS},  {0x50020, JUNK},   {0x180000, ZEROS}, {0x200000, TEXT},  {0x240000, DATA},
    {0x260000, JUNK},  {0x268004, DATA},  {0x268100, JUNK},
};

// The seed must be nonzero, because the xorshift step below maps zero to zero forever.
const uint32_t kFirstRandom = 0x2545F491u;

// One xorshift step (shifts of 13, 17 and 5) that updates the state in place and returns it.
uint32_t NextRandom(uint32_t* x) {
  *x ^= *x << 13, *x ^= *x >> 17, *x ^= *x << 5;
  return *x;
}

void PutHeader(uint8_t* disc, const char gameId[4], uint8_t discNumber) {
  memcpy(disc, gameId, 4);
  memcpy(disc + 4, "01", 2);
  disc[6] = discNumber;
  const uint8_t magic[4] = {0xC2, 0x33, 0x9F, 0x3D};  // a GameCube disc's
  memcpy(disc + 0x1C, magic, 4);
  memcpy(disc + 0x20, "KAVREL RVZ TEST DISC", 20);
}

// The generator restarts at every block boundary, so each block's padding depends only on its own
// offset. With 0x8000-byte blocks, a start of 0x9123 fills 0x9123 to 0x10000 first, then whole
// blocks.
void FillJunk(uint8_t* disc, const uint8_t id[4], uint8_t discNumber, uint64_t start, uint64_t end) {
  JunkGenerator junk;
  for (uint64_t at = start; at < end;) {
    uint64_t blockEnd = (at / kJunkBlockBytes + 1) * kJunkBlockBytes;
    if (blockEnd > end) blockEnd = end;
    StartDiscJunk(&junk, id, discNumber, at);
    NextJunk(&junk, disc + at, uint32_t(blockEnd - at));
    at = blockEnd;
  }
}

}  // namespace

std::vector<uint8_t> MakeTestDisc(uint64_t bytes, const char gameId[4], uint8_t discNumber) {
  // The size is raised to the minimum so that every fixed region start in kRegions lies inside the
  // vector.
  std::vector<uint8_t> disc(bytes < kTestDiscMinBytes ? kTestDiscMinBytes : bytes);
  const uint8_t* id = reinterpret_cast<const uint8_t*>(gameId);
  PutHeader(disc.data(), gameId, discNumber);
  // A single stream runs through all DATA regions in order, so every call with the same size
  // returns the same bytes.
  uint32_t x = kFirstRandom;
  const size_t regions = sizeof kRegions / sizeof kRegions[0];
  for (size_t r = 0; r < regions; r++) {
    uint64_t start = kRegions[r].start, end = r + 1 < regions ? kRegions[r + 1].start : disc.size();
    switch (kRegions[r].fill) {
      case DATA:
        for (uint64_t i = start; i < end; i++) disc[i] = uint8_t(NextRandom(&x) >> 11);
        break;
      case TEXT:
        // The 44-character sentence is XORed with the low byte of the 4 KiB page index, so each
        // page's text differs but still compresses.
        for (uint64_t i = start; i < end; i++) disc[i] = "the quick brown fox jumps over the lazy dog "[i % 44] ^ uint8_t(i >> 12);
        break;
      case ZEROS:
        break;
      case JUNK:
        FillJunk(disc.data(), id, discNumber, start, end);
        break;
    }
  }
  return disc;
}

std::vector<uint8_t> MakeVariedDisc(uint32_t blocks) {
  std::vector<uint8_t> disc(uint64_t(blocks) * kJunkBlockBytes);
  uint32_t x = kFirstRandom;
  for (uint32_t b = 0; b < blocks; b++) {
    uint8_t* block = disc.data() + uint64_t(b) * kJunkBlockBytes;
    // Each block gets between 0 and one less than a block of random bytes, with zeros after them.
    const uint32_t random = NextRandom(&x) % kJunkBlockBytes;
    for (uint32_t i = 0; i < random; i++) block[i] = uint8_t(NextRandom(&x) >> 11);
  }
  // The header is written last, over the first bytes of block 0's random data.
  PutHeader(disc.data(), "GKVE", 0);
  return disc;
}
