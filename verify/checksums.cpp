// CRC32, MD5 and SHA-1 of the image. The hashing thread feeds every block of the disc through
// UpdateChecksums while the transfer runs, so an update neither allocates nor copies: zlib and
// CNG read the caller's bytes where they lie. A state belongs to that thread alone.
#include "checksums.h"

#include <windows.h>

#include <bcrypt.h>
#include <stdlib.h>
#include <zlib.h>

struct ChecksumState {
  uLong crc;
  BCRYPT_ALG_HANDLE md5Provider, sha1Provider;
  BCRYPT_HASH_HANDLE md5, sha1;
  bool failed;  // CNG refused some bytes: the hashes are of no use
};

// zlib counts in uInt and CNG in ULONG: larger inputs go through in pieces of this size.
constexpr size_t kMostPerCall = 1u << 30;

static bool OpenHash(LPCWSTR algorithm, BCRYPT_ALG_HANDLE* provider, BCRYPT_HASH_HANDLE* hash) {
  // CNG allocates the hash object itself when given none.
  return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(provider, algorithm, NULL, 0)) &&
         BCRYPT_SUCCESS(BCryptCreateHash(*provider, hash, NULL, 0, NULL, 0, 0));
}

static void FreeState(ChecksumState* state) {
  if (state->sha1) BCryptDestroyHash(state->sha1);
  if (state->md5) BCryptDestroyHash(state->md5);
  if (state->sha1Provider) BCryptCloseAlgorithmProvider(state->sha1Provider, 0);
  if (state->md5Provider) BCryptCloseAlgorithmProvider(state->md5Provider, 0);
  free(state);
}

ChecksumState* BeginChecksums() {
  ChecksumState* state = (ChecksumState*)calloc(1, sizeof(ChecksumState));
  if (!state) return nullptr;
  state->crc = crc32(0, Z_NULL, 0);
  if (!OpenHash(BCRYPT_MD5_ALGORITHM, &state->md5Provider, &state->md5) ||
      !OpenHash(BCRYPT_SHA1_ALGORITHM, &state->sha1Provider, &state->sha1)) {
    FreeState(state);
    return nullptr;
  }
  return state;
}

void UpdateChecksums(ChecksumState* state, const uint8_t* data, size_t length) {
  if (!state) return;
  while (length > 0) {
    const ULONG n = (ULONG)(length < kMostPerCall ? length : kMostPerCall);
    state->crc = crc32(state->crc, data, n);
    // CNG only reads the bytes; its parameter is not const.
    PUCHAR bytes = const_cast<PUCHAR>(data);
    if (!BCRYPT_SUCCESS(BCryptHashData(state->md5, bytes, n, 0)) ||
        !BCRYPT_SUCCESS(BCryptHashData(state->sha1, bytes, n, 0)))
      state->failed = true;
    data += n;
    length -= n;
  }
}

int FinishChecksums(ChecksumState* state, DiscChecksums* out) {
  if (!state) return 0;
  out->crc32 = (uint32_t)state->crc;
  const bool ok = !state->failed && BCRYPT_SUCCESS(BCryptFinishHash(state->md5, out->md5, sizeof out->md5, 0)) &&
                  BCRYPT_SUCCESS(BCryptFinishHash(state->sha1, out->sha1, sizeof out->sha1, 0));
  FreeState(state);
  return ok ? 1 : 0;
}

void AbandonChecksums(ChecksumState* state) {
  if (state) FreeState(state);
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
