// The pseudo-random padding ("junk") that Nintendo's mastering puts in the unused parts of a
// GameCube or Wii disc: a lagged Fibonacci generator (xor, lags 32 and 521), restarted at every
// 32 KiB of the disc from a seed of 17 words. An RVZ stores such a stretch as its seed.
#pragma once
#include <stdint.h>

constexpr uint32_t kJunkBlockBytes = 0x8000;  // the generator restarts at each multiple of this
constexpr int kJunkSeedWords = 17;
constexpr uint32_t kJunkSeedBytes = kJunkSeedWords * 4;  // as an RVZ stores it, big-endian words

// The generator's state: the seed grown to its full length, and how many bytes of it are used.
struct JunkGenerator {
  uint32_t words[521];
  uint32_t used;  // bytes of `words` already given out
};

// Starts from a seed as an RVZ stores it (68 bytes), `skip` bytes into its 32 KiB block.
void StartJunk(JunkGenerator* generator, const uint8_t seed[kJunkSeedBytes], uint32_t skip);
// The seed (as an RVZ stores it) that a retail disc uses for the 32 KiB block holding `discOffset`:
// from the game ID's first four bytes, the disc number (header bytes 0-3 and 6) and the block's
// place on the disc.
void DiscJunkSeed(const uint8_t gameId[4], uint8_t discNumber, uint64_t discOffset,
                  uint8_t seed[kJunkSeedBytes]);
// Starts where a retail disc's junk at `discOffset` starts: DiscJunkSeed, then StartJunk.
void StartDiscJunk(JunkGenerator* generator, const uint8_t gameId[4], uint8_t discNumber,
                   uint64_t discOffset);
// The next `length` bytes of junk.
void NextJunk(JunkGenerator* generator, uint8_t* out, uint32_t length);
