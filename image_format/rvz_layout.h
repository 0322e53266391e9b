// The RVZ file's layout, as the reader and the writer both see it: a head of fixed size at the
// start (its magic, versions, sizes and two SHA-1 hashes), the disc struct after it (the disc's
// kind, the compression, the chunk size, the disc's first 0x80 bytes, where the tables are), a
// table of raw-data entries (each a stretch of the disc and the groups that hold it) and a table
// of groups (where each chunk's bytes are stored, how large, whether compressed and whether its
// padding is packed). Every number in the file is big-endian.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr uint8_t kRvzMagic[4] = {'R', 'V', 'Z', 1};
constexpr uint8_t kWiaMagic[4] = {'W', 'I', 'A', 1};

// The versions Dolphin writes; a file whose "compatible" version is newer than kRvzVersion needs a
// newer reader, and one older than kRvzOldestVersion predates the format as read here.
constexpr uint32_t kRvzVersion = 0x01000000;
constexpr uint32_t kRvzVersionCompatible = 0x00030000;
constexpr uint32_t kRvzOldestVersion = 0x00030000;

// The head: magic, version, compatible version, disc struct size, its SHA-1, the disc's size, the
// file's size, and the SHA-1 of the head's bytes before it.
constexpr uint32_t kHeadBytes = 0x48;
constexpr uint32_t kHeadVersion = 0x04, kHeadCompatible = 0x08, kHeadDiscStructBytes = 0x0C,
                   kHeadDiscStructHash = 0x10, kHeadDiscBytes = 0x24, kHeadFileBytes = 0x2C,
                   kHeadHash = 0x34;

// The disc struct, right after the head; its fields at these offsets from its start.
constexpr uint32_t kDiscStructBytes = 0xDC;
constexpr uint32_t kDiscKind = 0x00, kDiscCompression = 0x04, kDiscLevel = 0x08, kDiscChunkBytes = 0x0C,
                   kDiscHeader = 0x10, kDiscPartitions = 0x90, kDiscPartitionEntryBytes = 0x94,
                   kDiscPartitionsAt = 0x98, kDiscPartitionsHash = 0xA0, kDiscRawEntries = 0xB4,
                   kDiscRawAt = 0xB8, kDiscRawStoredBytes = 0xC0, kDiscGroups = 0xC4, kDiscGroupsAt = 0xC8,
                   kDiscGroupsStoredBytes = 0xD0;
constexpr uint32_t kDiscHeaderBytes = 0x80;     // the disc's first bytes, kept in the disc struct
constexpr uint32_t kPartitionEntryBytes = 0x30;  // a Wii partition's entry (none on a GameCube disc)

constexpr uint32_t kDiscKindGameCube = 1, kDiscKindWii = 2;
constexpr uint32_t kCompressionNone = 0, kCompressionPurge = 1, kCompressionBzip2 = 2, kCompressionLzma = 3,
                   kCompressionLzma2 = 4, kCompressionZstd = 5;

// A raw-data entry: the disc offset it starts at, its length, its first group and the count.
constexpr uint32_t kRawEntryBytes = 24;
// A group: its offset in the file / 4, its stored size (top bit: compressed), its packed size (0:
// not packed).
constexpr uint32_t kGroupEntryBytes = 12;
constexpr uint32_t kGroupCompressedBit = 0x80000000u;

// The chunks: a power of two from 32 KiB to 2 MiB, or a multiple of 2 MiB. Larger ones than
// kMostChunkBytes are refused to keep a reader's memory bounded.
constexpr uint32_t kLeastChunkBytes = 0x8000;
constexpr uint32_t kChunkStepAbove = 0x200000;
constexpr uint32_t kMostChunkBytes = 0x4000000;

// A packed run: a 4-byte length, top bit set for padding, then its bytes or its seed.
constexpr uint32_t kRunJunkBit = 0x80000000u;

inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
inline void PutBe64(uint8_t* p, uint64_t v) {
  PutBe32(p, uint32_t(v >> 32));
  PutBe32(p + 4, uint32_t(v));
}

inline bool ValidChunkBytes(uint32_t bytes) {
  if (bytes < kLeastChunkBytes) return false;
  if (bytes <= kChunkStepAbove) return (bytes & (bytes - 1)) == 0;
  return bytes % kChunkStepAbove == 0;
}

// The SHA-1 of `length` bytes, from the system's hashes; 0 when the system cannot give it.
int Sha1Of(const uint8_t* bytes, size_t length, uint8_t digest[20]);
