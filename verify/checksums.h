// CRC32, MD5 and SHA-1 of a byte stream, fed in pieces. CRC32 from zlib, MD5 and SHA-1 from the
// system (platform/hashes.h). One state belongs to one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct DiscChecksums {
  uint32_t crc32;
  uint8_t md5[16];
  uint8_t sha1[20];
};

// The three together, fed the same bytes.
struct ChecksumState;

// Null when the system cannot provide the hashes.
ChecksumState* BeginChecksums();
void UpdateChecksums(ChecksumState* state, const uint8_t* data, size_t length);
// Writes the results and frees the state; 0 when the system failed to finish a hash.
int FinishChecksums(ChecksumState* state, DiscChecksums* out);
// Frees a state that will not be finished (null is fine).
void AbandonChecksums(ChecksumState* state);

// Each of the three alone, so that each may run on a thread of its own.
enum ChecksumKind { CHECKSUM_CRC32, CHECKSUM_MD5, CHECKSUM_SHA1, CHECKSUM_KINDS };
struct HashState;

// Null when the system cannot provide the hash.
HashState* BeginHash(ChecksumKind kind);
void UpdateHash(HashState* state, const uint8_t* data, size_t length);
// Writes the result into its own field of `out` (the others are left as they are) and frees the
// state; 0 when the system failed to finish the hash.
int FinishHash(HashState* state, DiscChecksums* out);
// Frees a state that will not be finished (null is fine).
void AbandonHash(HashState* state);

// Lower-case hex of the three values: crc "0a1b2c3d" (8 digits), md5 32 digits, sha1 40 digits.
struct ChecksumTexts {
  char crc32[9];
  char md5[33];
  char sha1[41];
};
void FormatChecksums(const DiscChecksums& sums, ChecksumTexts* out);
