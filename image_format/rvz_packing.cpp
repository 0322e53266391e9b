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

// Shorter stretches cost more as a run of their own (its length and seed) than they save.
static const uint32_t kLeastPackedRun = 128;

// The packed stream as it is built: the bytes of an open run of raw bytes are written when it ends.
struct PackedStream {
  uint8_t* out;
  uint32_t size = 0;
  const uint8_t* bytesStart = nullptr;  // the open run of raw bytes
  uint32_t bytesLength = 0;
  bool packedAny = false;
  int64_t zerosRunAt = -1;  // the last run, when it is one of zeros: zeros that follow join it
};

static void CloseBytesRun(PackedStream* s) {
  if (s->bytesLength == 0) return;
  s->zerosRunAt = -1;
  PutBe32(s->out + s->size, s->bytesLength);
  memcpy(s->out + s->size + 4, s->bytesStart, s->bytesLength);
  s->size += 4 + s->bytesLength;
  s->bytesLength = 0;
}

static void AddBytes(PackedStream* s, const uint8_t* bytes, uint32_t length) {
  if (length == 0) return;
  if (s->bytesLength == 0) s->bytesStart = bytes;
  s->bytesLength += length;
}

static void AddSeedRun(PackedStream* s, uint32_t length, const uint8_t* seed) {
  CloseBytesRun(s);
  if (!seed && s->zerosRunAt >= 0) {
    uint8_t* head = s->out + s->zerosRunAt;
    PutBe32(head, ((Be32(head) & ~kRunJunkBit) + length) | kRunJunkBit);
    return;
  }
  s->zerosRunAt = seed ? -1 : int64_t(s->size);
  PutBe32(s->out + s->size, length | kRunJunkBit);
  if (seed)
    memcpy(s->out + s->size + 4, seed, kJunkSeedBytes);
  else
    memset(s->out + s->size + 4, 0, kJunkSeedBytes);
  s->size += 4 + kJunkSeedBytes;
  s->packedAny = true;
}

// How many bytes from `at` are equal in `a` and `b` (up to `end`), eight at a time where they can be.
static uint32_t EqualLength(const uint8_t* a, const uint8_t* b, uint32_t at, uint32_t end) {
  uint32_t i = at;
  while (i + 8 <= end) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) break;
    i += 8;
  }
  while (i < end && a[i] == b[i]) i++;
  return i - at;
}

static uint32_t ZeroLength(const uint8_t* a, uint32_t at, uint32_t end) {
  uint32_t i = at;
  while (i + 8 <= end) {
    uint64_t x;
    memcpy(&x, a + i, 8);
    if (x) break;
    i += 8;
  }
  while (i < end && a[i] == 0) i++;
  return i - at;
}

static inline uint64_t Word(const uint8_t* p) {
  uint64_t word;
  memcpy(&word, p, 8);
  return word;
}

// One 32 KiB block of the disc (or the group's shorter end), compared with its retail padding. A
// stretch worth packing holds whole 8-byte words of zeros or of padding, so the block is searched a
// word at a time, and only around such a word byte by byte.
static void PackBlock(PackedStream* s, const uint8_t* block, uint32_t length, const uint8_t* junk,
                      const uint8_t* seed) {
  uint32_t i = 0;
  while (i < length) {
    uint32_t word = (i + 7) & ~7u;
    while (word + 8 <= length && Word(block + word) != 0 && Word(block + word) != Word(junk + word)) word += 8;
    if (word + 8 > length) {
      AddBytes(s, block + i, length - i);
      return;
    }
    const bool zeros = Word(block + word) == 0;
    uint32_t start = word;
    while (start > i && block[start - 1] == (zeros ? 0 : junk[start - 1])) start--;
    const uint32_t run = zeros ? ZeroLength(block, start, length) : EqualLength(block, junk, start, length);
    if (run < kLeastPackedRun) {
      AddBytes(s, block + i, start + run - i);
    } else {
      AddBytes(s, block + i, start - i);
      AddSeedRun(s, run, zeros ? nullptr : seed);
    }
    i = start + run;
  }
}

uint32_t PackGroup(const uint8_t* bytes, uint32_t length, uint64_t discOffset, const uint8_t gameId[4],
                   uint8_t discNumber, uint8_t* packed) {
  PackedStream s;
  s.out = packed;
  JunkGenerator generator;
  uint8_t junk[kJunkBlockBytes];
  uint8_t seed[kJunkSeedBytes];
  for (uint32_t at = 0; at < length; at += kJunkBlockBytes) {
    const uint32_t block = length - at < kJunkBlockBytes ? length - at : kJunkBlockBytes;
    DiscJunkSeed(gameId, discNumber, discOffset + at, seed);
    StartJunk(&generator, seed, 0);
    NextJunk(&generator, junk, block);
    PackBlock(&s, bytes + at, block, junk, seed);
  }
  CloseBytesRun(&s);
  return s.packedAny && s.size < length ? s.size : 0;
}
