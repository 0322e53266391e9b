// MD5 and SHA-1 from OpenSSL's libcrypto (EVP). It takes the processor's SHA instructions where
// there are any, and measured a little ahead of nettle on both hashes (tests/bench/hash_speed.cpp).
// A system whose OpenSSL refuses MD5 (a FIPS setup) has no MD5: BeginSystemHash returns null.
#include "platform/hashes.h"

#include <openssl/evp.h>

#include <new>

struct SystemHash {
  EVP_MD_CTX* context;
  bool failed;  // libcrypto refused some bytes: the hash is of no use
};

SystemHash* BeginSystemHash(SystemHashKind kind) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return nullptr;
  if (!EVP_DigestInit_ex(context, kind == SYSTEM_HASH_MD5 ? EVP_md5() : EVP_sha1(), nullptr)) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  SystemHash* hash = new (std::nothrow) SystemHash{context, false};
  if (!hash) EVP_MD_CTX_free(context);
  return hash;
}

void UpdateSystemHash(SystemHash* hash, const uint8_t* data, size_t length) {
  if (hash && length > 0 && !EVP_DigestUpdate(hash->context, data, length)) hash->failed = true;
}

int FinishSystemHash(SystemHash* hash, uint8_t* digest) {
  if (!hash) return 0;
  unsigned length = 0;
  const bool ok = !hash->failed && EVP_DigestFinal_ex(hash->context, digest, &length) && length > 0;
  AbandonSystemHash(hash);
  return ok ? 1 : 0;
}

void AbandonSystemHash(SystemHash* hash) {
  if (!hash) return;
  EVP_MD_CTX_free(hash->context);
  delete hash;
}
