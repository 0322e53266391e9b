// MD5 and SHA-1 from the system's own cryptography (Windows: CNG; Linux: a system library with the
// processor's SHA instructions). One state belongs to one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum SystemHashKind { SYSTEM_HASH_MD5, SYSTEM_HASH_SHA1 };
struct SystemHash;

// Null when the system cannot provide the hash.
SystemHash* BeginSystemHash(SystemHashKind kind);
void UpdateSystemHash(SystemHash* hash, const uint8_t* data, size_t length);
// Writes the digest (16 or 20 bytes) and frees the state; 0 when the system failed to finish it.
int FinishSystemHash(SystemHash* hash, uint8_t* digest);
// Frees a state that will not be finished (null is fine).
void AbandonSystemHash(SystemHash* hash);
