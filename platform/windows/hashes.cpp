// MD5 and SHA-1 from CNG (BCrypt), which allocates each hash's object itself when given none.
#include "platform/hashes.h"

#include <windows.h>

#include <bcrypt.h>

#include <new>

struct SystemHash {
  BCRYPT_ALG_HANDLE provider;
  BCRYPT_HASH_HANDLE hash;
  ULONG digestBytes;
  bool failed;  // CNG refused some bytes: the hash is of no use
};

// CNG counts in ULONG: larger inputs go through in pieces of this size.
constexpr size_t kMostPerCall = 1u << 30;

SystemHash* BeginSystemHash(SystemHashKind kind) {
  SystemHash* hash = new (std::nothrow) SystemHash{};
  if (!hash) return nullptr;
  LPCWSTR algorithm = kind == SYSTEM_HASH_MD5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
  hash->digestBytes = kind == SYSTEM_HASH_MD5 ? 16 : 20;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&hash->provider, algorithm, NULL, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(hash->provider, &hash->hash, NULL, 0, NULL, 0, 0))) {
    AbandonSystemHash(hash);
    return nullptr;
  }
  return hash;
}

void UpdateSystemHash(SystemHash* hash, const uint8_t* data, size_t length) {
  if (!hash) return;
  while (length > 0) {
    const ULONG n = (ULONG)(length < kMostPerCall ? length : kMostPerCall);
    // CNG only reads the bytes; its parameter is not const.
    if (!BCRYPT_SUCCESS(BCryptHashData(hash->hash, const_cast<PUCHAR>(data), n, 0))) hash->failed = true;
    data += n;
    length -= n;
  }
}

int FinishSystemHash(SystemHash* hash, uint8_t* digest) {
  if (!hash) return 0;
  const bool ok = !hash->failed && BCRYPT_SUCCESS(BCryptFinishHash(hash->hash, digest, hash->digestBytes, 0));
  AbandonSystemHash(hash);
  return ok ? 1 : 0;
}

void AbandonSystemHash(SystemHash* hash) {
  if (!hash) return;
  if (hash->hash) BCryptDestroyHash(hash->hash);
  if (hash->provider) BCryptCloseAlgorithmProvider(hash->provider, 0);
  delete hash;
}
