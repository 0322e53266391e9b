// The padding's generator, as the disc format defines it.
#include "junk.h"

#include <string.h>

static const int kLongLag = 521;
static const int kShortLag = 32;
static const uint32_t kWordsBytes = kLongLag * 4;

// Moves the state on by a whole buffer.
static void Advance(uint32_t* w) {
  for (int i = 0; i < kShortLag; i++) w[i] ^= w[i + kLongLag - kShortLag];
  for (int i = kShortLag; i < kLongLag; i++) w[i] ^= w[i - kShortLag];
}

// One state word as the four bytes it gives out (the second is shifted by 18, not 16).
static inline void WordBytes(uint32_t word, uint8_t* out) {
  out[0] = uint8_t(word >> 24);
  out[1] = uint8_t(word >> 18);
  out[2] = uint8_t(word >> 8);
  out[3] = uint8_t(word);
}

static void Skip(JunkGenerator* g, uint32_t bytes) {
  while (bytes > 0) {
    if (g->used == kWordsBytes) {
      Advance(g->words);
      g->used = 0;
    }
    uint32_t step = kWordsBytes - g->used;
    if (step > bytes) step = bytes;
    g->used += step;
    bytes -= step;
  }
}

void StartJunk(JunkGenerator* g, const uint8_t seed[kJunkSeedBytes], uint32_t skip) {
  uint32_t* w = g->words;
  for (int i = 0; i < kJunkSeedWords; i++)
    w[i] = uint32_t(seed[4 * i]) << 24 | uint32_t(seed[4 * i + 1]) << 16 | uint32_t(seed[4 * i + 2]) << 8 |
           seed[4 * i + 3];
  for (int i = kJunkSeedWords; i < kLongLag; i++) w[i] = (w[i - 17] << 23) ^ (w[i - 16] >> 9) ^ w[i - 1];
  for (int i = 0; i < 4; i++) Advance(w);
  g->used = 0;
  Skip(g, skip % kJunkBlockBytes);
}

void DiscJunkSeed(const uint8_t id[4], uint8_t discNumber, uint64_t discOffset, uint8_t seed[kJunkSeedBytes]) {
  uint32_t base = (uint32_t(id[2]) << 24 | uint32_t(id[1]) << 16 | uint32_t(uint8_t(id[3] + id[2])) << 8 |
                   uint8_t(id[0] + id[1])) ^ discNumber;
  uint32_t block = uint32_t(discOffset / kJunkBlockBytes);
  uint32_t n = base * 0x260BCD5u ^ block * 0x1EF29123u;
  uint32_t w[kJunkSeedWords];
  for (int i = 0; i < kJunkSeedWords; i++) {
    uint32_t v = 0;
    for (int bit = 0; bit < 32; bit++) {
      n = n * 0x5D588B65u + 1;
      v = (v >> 1) | (n & 0x80000000u);
    }
    w[i] = v;
  }
  w[16] ^= (w[0] >> 9) ^ (w[16] << 23);
  for (int i = 0; i < kJunkSeedWords; i++) {
    seed[4 * i] = uint8_t(w[i] >> 24);
    seed[4 * i + 1] = uint8_t(w[i] >> 16);
    seed[4 * i + 2] = uint8_t(w[i] >> 8);
    seed[4 * i + 3] = uint8_t(w[i]);
  }
}

void StartDiscJunk(JunkGenerator* g, const uint8_t gameId[4], uint8_t discNumber, uint64_t discOffset) {
  uint8_t seed[kJunkSeedBytes];
  DiscJunkSeed(gameId, discNumber, discOffset, seed);
  StartJunk(g, seed, uint32_t(discOffset % kJunkBlockBytes));
}

// Whole words of the state as bytes, in a loop simple enough for the compiler to vectorise: the
// generator gives most of a GameCube disc when an RVZ is read or written.
static void WordsBytes(const uint32_t* words, uint32_t count, uint8_t* out) {
  for (uint32_t k = 0; k < count; k++) {
    const uint32_t word = words[k];
    // The four bytes in memory order on a little-endian machine (both systems built for are).
    const uint32_t bytes = (word >> 24) | ((word >> 10) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    memcpy(out + 4 * k, &bytes, 4);
  }
}

void NextJunk(JunkGenerator* g, uint8_t* out, uint32_t length) {
  while (length > 0) {
    if (g->used == kWordsBytes) {
      Advance(g->words);
      g->used = 0;
    }
    uint32_t word = g->used / 4, within = g->used % 4;
    if (within == 0 && length >= 4) {
      uint32_t count = (kWordsBytes - g->used) / 4;
      if (count > length / 4) count = length / 4;
      WordsBytes(g->words + word, count, out);
      out += 4 * count;
      length -= 4 * count;
      g->used += 4 * count;
      continue;
    }
    uint8_t bytes[4];
    WordBytes(g->words[word], bytes);
    *out++ = bytes[within];
    length--;
    g->used++;
  }
}
