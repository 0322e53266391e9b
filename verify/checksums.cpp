// CRC32, MD5 and SHA-1 of the image. The hashing threads feed every block of the disc through
// UpdateHash while the transfer runs, so an update neither allocates nor copies: zlib and the
// system's hashes read the caller's bytes where they lie. A state belongs to one thread at a time.
#include "checksums.h"

#include <stdlib.h>
#include <zlib.h>

#include "platform/hashes.h"

struct HashState {
  ChecksumKind kind;
  uLong crc;          // CHECKSUM_CRC32
  SystemHash* hash;   // the others
};

HashState* BeginHash(ChecksumKind kind) {
  HashState* state = (HashState*)calloc(1, sizeof(HashState));
  if (!state) return nullptr;
  state->kind = kind;
  if (kind == CHECKSUM_CRC32) {
    state->crc = crc32(0, Z_NULL, 0);
    return state;
  }
  state->hash = BeginSystemHash(kind == CHECKSUM_MD5 ? SYSTEM_HASH_MD5 : SYSTEM_HASH_SHA1);
  if (!state->hash) {
    free(state);
    return nullptr;
  }
  return state;
}

void UpdateHash(HashState* state, const uint8_t* data, size_t length) {
  if (!state) return;
  if (state->kind == CHECKSUM_CRC32)
    state->crc = crc32_z(state->crc, data, length);
  else
    UpdateSystemHash(state->hash, data, length);
}

int FinishHash(HashState* state, DiscChecksums* out) {
  if (!state) return 0;
  int ok = 1;
  if (state->kind == CHECKSUM_CRC32)
    out->crc32 = (uint32_t)state->crc;
  else
    ok = FinishSystemHash(state->hash, state->kind == CHECKSUM_MD5 ? out->md5 : out->sha1);  // frees it
  free(state);
  return ok;
}

void AbandonHash(HashState* state) {
  if (!state) return;
  AbandonSystemHash(state->hash);
  free(state);
}

struct ChecksumState {
  HashState* hashes[CHECKSUM_KINDS];
};

void AbandonChecksums(ChecksumState* state) {
  if (!state) return;
  for (HashState* hash : state->hashes) AbandonHash(hash);
  free(state);
}

ChecksumState* BeginChecksums() {
  ChecksumState* state = (ChecksumState*)calloc(1, sizeof(ChecksumState));
  if (!state) return nullptr;
  for (int kind = 0; kind < CHECKSUM_KINDS; kind++) {
    state->hashes[kind] = BeginHash((ChecksumKind)kind);
    if (!state->hashes[kind]) {
      AbandonChecksums(state);
      return nullptr;
    }
  }
  return state;
}

void UpdateChecksums(ChecksumState* state, const uint8_t* data, size_t length) {
  if (!state) return;
  for (HashState* hash : state->hashes) UpdateHash(hash, data, length);
}

int FinishChecksums(ChecksumState* state, DiscChecksums* out) {
  if (!state) return 0;
  int finished = 1;
  for (HashState*& hash : state->hashes) {
    if (!FinishHash(hash, out)) finished = 0;
    hash = nullptr;  // freed by FinishHash
  }
  free(state);
  return finished;
}

static void Hex(const uint8_t* bytes, size_t count, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; i++) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * count] = '\0';
}

void FormatChecksums(const DiscChecksums& sums, ChecksumTexts* out) {
  const uint8_t crc[4] = {(uint8_t)(sums.crc32 >> 24), (uint8_t)(sums.crc32 >> 16), (uint8_t)(sums.crc32 >> 8),
                          (uint8_t)sums.crc32};
  Hex(crc, sizeof crc, out->crc32);
  Hex(sums.md5, sizeof sums.md5, out->md5);
  Hex(sums.sha1, sizeof sums.sha1, out->sha1);
}
