// A small GameCube disc for the RVZ tests, laid out as a mastered one is in miniature: a header
// Dolphin takes, stretches of data that compress and that do not, runs of zeros, and Nintendo's
// padding (from the disc's own seeds) between them, starting on and off the 32 KiB blocks.
#pragma once
#include <stdint.h>

#include <vector>

constexpr uint64_t kTestDiscMinBytes = 0x300000;

// The disc's bytes; `bytes` at least kTestDiscMinBytes. `gameId` is the header's first four
// bytes, `discNumber` its byte 6.
std::vector<uint8_t> MakeTestDisc(uint64_t bytes, const char gameId[4] = "GKVE", uint8_t discNumber = 0);

// A disc of `blocks` 32 KiB blocks, each random bytes of a random length and zeros after them: its
// groups' stored sizes vary so much that an RVZ's group table hardly compresses.
std::vector<uint8_t> MakeVariedDisc(uint32_t blocks);
