// CRC32, MD5 and SHA-1 of the image. The hashing threads feed every block of the disc through
// UpdateHash while the transfer runs, so an update neither allocates nor copies: zlib and CNG read
// the caller's bytes where they lie. A state belongs to one thread at a time.
#include "checksums.h"

#include <windows.h>

#include <bcrypt.h>
#include <stdlib.h>
#include <zlib.h>

struct HashState {
  ChecksumKind kind;
  uLong crc;                    // CHECKSUM_CRC32
  BCRYPT_ALG_HANDLE provider;   // the others
  BCRYPT_HASH_HANDLE hash;
  bool failed;  // CNG refused some bytes: the hash is of no use
};

struct ChecksumState {
  HashState* hashes[CHECKSUM_KINDS];
};

// zlib counts in uInt and CNG in ULONG: larger inputs go through in pieces of this size.
constexpr size_t kMostPerCall = 1u << 30;

static void FreeHash(HashState* state) {
  if (state->hash) BCryptDestroyHash(state->hash);
  if (state->provider) BCryptCloseAlgorithmProvider(state->provider, 0);
  free(state);
}

HashState* BeginHash(ChecksumKind kind) {
  HashState* state = (HashState*)calloc(1, sizeof(HashState));
  if (!state) return nullptr;
  state->kind = kind;
  if (kind == CHECKSUM_CRC32) {
    state->crc = crc32(0, Z_NULL, 0);
    return state;
  }
  // CNG allocates the hash object itself when given none.
  LPCWSTR algorithm = kind == CHECKSUM_MD5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state->provider, algorithm, NULL, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(state->provider, &state->hash, NULL, 0, NULL, 0, 0))) {
    FreeHash(state);
    return nullptr;
  }
  return state;
}

void UpdateHash(HashState* state, const uint8_t* data, size_t length) {
  if (!state) return;
  while (length > 0) {
    const ULONG n = (ULONG)(length < kMostPerCall ? length : kMostPerCall);
    if (state->kind == CHECKSUM_CRC32)
      state->crc = crc32(state->crc, data, n);
    else if (!BCRYPT_SUCCESS(BCryptHashData(state->hash, const_cast<PUCHAR>(data), n, 0)))
      state->failed = true;  // CNG only reads the bytes; its parameter is not const
    data += n;
    length -= n;
  }
}

int FinishHash(HashState* state, DiscChecksums* out) {
  if (!state) return 0;
  bool ok = !state->failed;
  if (state->kind == CHECKSUM_CRC32)
    out->crc32 = (uint32_t)state->crc;
  else if (state->kind == CHECKSUM_MD5)
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(state->hash, out->md5, sizeof out->md5, 0));
  else
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(state->hash, out->sha1, sizeof out->sha1, 0));
  FreeHash(state);
  return ok ? 1 : 0;
}

void AbandonHash(HashState* state) {
  if (state) FreeHash(state);
}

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
