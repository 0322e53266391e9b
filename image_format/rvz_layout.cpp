/*
 * Hashes the whole buffer in one update. It returns 0 when the system hash cannot begin, and
 * otherwise FinishSystemHash's result.
 */
#include "rvz_layout.h"

#include "../platform/hashes.h"

int Sha1Of(const uint8_t* bytes, size_t length, uint8_t digest[20]) {
  SystemHash* hash = BeginSystemHash(SYSTEM_HASH_SHA1);
  if (!hash) return 0;
  UpdateSystemHash(hash, bytes, length);
  return FinishSystemHash(hash, digest);
}
