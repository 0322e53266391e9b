// The head, the disc struct and the two tables, each checked before the next is trusted: the head
// by its own hash, the disc struct by the head's hash of it, then every count and offset against the
// file's real size and against what a disc of that size can need, before any table is allocated.
#include "rvz_tables.h"

#include <string.h>
#include <zstd.h>

#include <new>

#include "file_reads.h"
#include "rvz_layout.h"

// The disc struct may grow in later versions; more than this is no disc struct.
static const uint32_t kMostDiscStructBytes = 0x1000;
// No disc is larger (a dual-layer Wii disc is 8.5 GB).
static const uint64_t kMostDiscBytes = 16ull << 30;
// A cap on the raw-data table's entries; ReadRvzLayout rejects more as damaged before the table is
// allocated.
static const uint32_t kMostRawEntries = 4096;
// Beyond what its entries compress to, a table is no table.
static const uint32_t kTableSlackBytes = 4096;

// Gives the group's index in the group table and the file offset of its stored bytes, so messages
// point at the entry as the file holds it.
std::string GroupAt(const RvzGroup& group) {
  return "group " + std::to_string(group.index) + " at offset " + HexOffset(group.fileOffset);
}

// Allows the group's own bytes plus 0x400 for every whole 0x8000-byte block and one more; for a
// 0x20000-byte group that is 0x20000 + 5 * 0x400 = 0x21400.
uint32_t MostPackedBytes(uint32_t discBytes) { return discBytes + (discBytes / 0x8000 + 1) * 0x400; }

// Names only the compressions this reader knows but does not read; anything else gives the empty
// string, which CheckDiscStruct takes to mean an unknown compression.
static std::string CompressionName(uint32_t compression) {
  switch (compression) {
    case kCompressionPurge: return "purge";
    case kCompressionBzip2: return "bzip2";
    case kCompressionLzma: return "LZMA";
    case kCompressionLzma2: return "LZMA2";
  }
  // Unknown compression.
  return "";
}

static std::string Bytes(uint64_t count) { return std::to_string(count) + " bytes"; }

// Reads a table of `expected` bytes stored at `at` as `storedBytes`: as is, or compressed.
static int ReadTable(InputFile* file, const RvzLayout& layout, uint64_t at, uint32_t storedBytes, uint32_t expected,
                     const std::string& name, std::vector<uint8_t>* table, ImageError* error) {
  // The head and the disc struct come first, so no table may start inside them.
  if (at < layout.headBytes) return Damaged(error, "the " + name + " at offset " + HexOffset(at) + " overlaps the file head");
  // Testing `at` against the file's size first keeps `fileBytes - at` from wrapping below zero.
  if (at > layout.fileBytes || storedBytes > layout.fileBytes - at)
    return Damaged(error, "the " + name + " at offset " + HexOffset(at) + " lies outside the file");
  const bool compressed = layout.compression == kCompressionZstd;
  // A stored table must be exactly its entries' size; a compressed one may be at most Zstandard's
  // worst case for that size plus the slack, so a bad size is caught before any memory is given.
  if (compressed ? storedBytes > ZSTD_compressBound(expected) + kTableSlackBytes : storedBytes != expected)
    return Damaged(error, "the " + name + " is not the size of its entries");
  // Both buffers are sized only after the checks above, so a damaged count cannot ask for more
  // than the file and the caps allow.
  std::vector<uint8_t> stored;
  try {
    stored.resize(storedBytes);
    table->resize(expected);
  } catch (const std::bad_alloc&) {
    return NoMemory(error);
  }
  if (!ReadExactly(file, at, stored.data(), storedBytes, error)) return 0;
  // With no compression the stored bytes are the table itself.
  if (!compressed) {
    *table = stored;
    return 1;
  }
  size_t got = ZSTD_decompress(table->data(), expected, stored.data(), storedBytes);
  // A stream that decodes to fewer bytes than the entries need is as damaged as one that does not
  // decode at all.
  if (ZSTD_isError(got) || got != expected) return Damaged(error, "the " + name + " does not decompress to its size");
  return 1;
}

// The head: its hash, the versions, the sizes against the file's.
static int CheckHead(const uint8_t* head, uint64_t fileBytes, uint32_t* discStructBytes, ImageError* error) {
  // A WIA shares this layout closely enough to be told apart only by its magic, so it is turned
  // away before its hash is trusted.
  if (memcmp(head, kWiaMagic, 4) == 0) return Unsupported(error, "a WIA image, which this version does not read");
  uint8_t hash[20];
  // The hash covers the head up to the place where the hash itself is stored.
  if (!Sha1Of(head, kHeadHash, hash)) return NoMemory(error);
  if (memcmp(hash, head + kHeadHash, 20) != 0) return Damaged(error, "the file head's hash does not match");
  // The file's oldest compatible version must not be newer than this reader's, and its own version
  // not older than the oldest this reader takes.
  if (Be32(head + kHeadCompatible) > kRvzVersion)
    return Unsupported(error, "an RVZ of a newer version, which this version does not read");
  if (Be32(head + kHeadVersion) < kRvzOldestVersion)
    return Unsupported(error, "an RVZ of an older version, which this version does not read");
  *discStructBytes = Be32(head + kHeadDiscStructBytes);
  // Bounding the disc struct's size here lets ReadRvzLayout read it into a buffer of
  // kMostDiscStructBytes.
  if (*discStructBytes < kDiscStructBytes || *discStructBytes > kMostDiscStructBytes)
    return Damaged(error, "the disc struct's size (" + Bytes(*discStructBytes) + ") is not one RVZ has");
  const uint64_t said = Be64(head + kHeadFileBytes);
  // The file must be exactly the size its head gives; the two cases are told apart only for their
  // messages.
  if (fileBytes < said)
    return Damaged(error, "the file is cut short: " + Bytes(fileBytes) + " of the " + Bytes(said) + " its head gives");
  if (fileBytes > said)
    return Damaged(error, "the file is " + Bytes(fileBytes) + " long, but its head gives " + Bytes(said));
  // The disc struct follows the head directly, so both must fit in the file.
  if (fileBytes < kHeadBytes + *discStructBytes) return Damaged(error, "the file is cut short within its disc struct");
  const uint64_t discBytes = Be64(head + kHeadDiscBytes);
  // A disc of zero bytes or over the 16 GiB cap is rejected, which also bounds the group count
  // worked out from it later.
  if (discBytes == 0 || discBytes > kMostDiscBytes)
    return Damaged(error, "a disc of " + Bytes(discBytes) + ", which no disc is");
  return 1;
}

// The disc struct: its hash, the disc's kind, the compression, the chunk size, no partitions.
static int CheckDiscStruct(const uint8_t* head, const uint8_t* disc, uint32_t discStructBytes, RvzLayout* layout,
                           ImageError* error) {
  uint8_t hash[20];
  // The disc struct is trusted only once its hash matches the one the head gives for it.
  if (!Sha1Of(disc, discStructBytes, hash)) return NoMemory(error);
  if (memcmp(hash, head + kHeadDiscStructHash, 20) != 0) return Damaged(error, "the disc struct's hash does not match");
  const uint32_t kind = Be32(disc + kDiscKind);
  if (kind == kDiscKindWii) return Unsupported(error, "a Wii RVZ, which this version cannot check yet");
  if (kind != kDiscKindGameCube) return Damaged(error, "the disc struct names no GameCube or Wii disc (kind " + std::to_string(kind) + ")");
  layout->compression = Be32(disc + kDiscCompression);
  // Only no compression and Zstandard are read; a known other is unsupported, an unknown value
  // damaged.
  if (layout->compression != kCompressionNone && layout->compression != kCompressionZstd) {
    std::string name = CompressionName(layout->compression);
    if (name.empty()) return Damaged(error, "an unknown compression (" + std::to_string(layout->compression) + ")");
    return Unsupported(error, "compressed with " + name + ", which this version does not read");
  }
  // The level is stored unsigned and read back as signed.
  layout->level = int32_t(Be32(disc + kDiscLevel));
  layout->chunkBytes = Be32(disc + kDiscChunkBytes);
  // A size RVZ forbids is damage; one RVZ allows but above kMostChunkBytes is merely beyond this
  // reader.
  if (!ValidChunkBytes(layout->chunkBytes))
    return Damaged(error, "a chunk size of " + Bytes(layout->chunkBytes) + ", which RVZ does not allow");
  if (layout->chunkBytes > kMostChunkBytes)
    return Unsupported(error, "a chunk size of " + Bytes(layout->chunkBytes) + ", larger than this version reads");
  if (Be32(disc + kDiscPartitions) != 0) return Damaged(error, "Wii partitions in a GameCube image");
  // Keeps the disc's first bytes, which the raw-data entries leave out.
  memcpy(layout->discHeader, disc + kDiscHeader, kDiscHeaderBytes);
  return 1;
}

// One group table entry as the group of the disc's stretch from `discOffset`.
static int TakeGroup(const uint8_t* entry, uint32_t index, uint64_t discOffset, uint32_t discBytes,
                     RvzLayout* layout, ImageError* error) {
  RvzGroup group;
  group.index = index;
  group.discOffset = discOffset;
  group.discBytes = discBytes;
  // The entry holds the offset in units of 4 bytes; widening before multiplying keeps offsets past
  // 4 GiB.
  group.fileOffset = uint64_t(Be32(entry)) * 4;
  const uint32_t size = Be32(entry + 4);
  group.storedBytes = size & ~kGroupCompressedBit;
  // The compressed flag counts only when the file uses a compression; otherwise the group is read
  // as stored.
  group.compressed = (size & kGroupCompressedBit) && layout->compression != kCompressionNone;
  group.packedBytes = Be32(entry + 8);
  // A group of no stored bytes is all zeros, so it has no file range or size to check, but it is
  // still added to the list.
  if (group.storedBytes != 0) {
    if (group.fileOffset < layout->headBytes) return Damaged(error, GroupAt(group) + " overlaps the file head");
    if (group.fileOffset > layout->fileBytes || group.storedBytes > layout->fileBytes - group.fileOffset)
      return Damaged(error, GroupAt(group) + " lies outside the file");
    if (group.packedBytes > MostPackedBytes(discBytes))
      return Damaged(error, GroupAt(group) + " says it packs to more than a group can");
    // An unpacked group stores its disc bytes, a packed one its packed stream; for a 0x20000-byte
    // group with no packing, a stored group must be exactly 0x20000 bytes.
    const uint32_t unpacked = group.packedBytes ? group.packedBytes : discBytes;
    if (group.compressed ? group.storedBytes > ZSTD_compressBound(unpacked) + kTableSlackBytes
                         : group.storedBytes != unpacked)
      return Damaged(error, GroupAt(group) + " is not the size of its chunk");
    // The largest sizes seen size the reader's buffers, so every later group fits them.
    if (group.storedBytes > layout->mostStoredBytes) layout->mostStoredBytes = group.storedBytes;
    if (group.packedBytes > layout->mostPackedBytes) layout->mostPackedBytes = group.packedBytes;
  }
  layout->groups.push_back(group);
  return 1;
}

// The raw-data entries must cover the disc from start to end, in order, each with the groups its
// stretch needs. The first starts at 0x80 (the disc struct keeps the bytes before it), but its
// groups start at the 32 KiB block below, as every entry's do.
static int TakeGroups(const std::vector<uint8_t>& raw, uint32_t rawEntries, const std::vector<uint8_t>& table,
                      uint32_t groupEntries, uint64_t discBytes, RvzLayout* layout, ImageError* error) {
  try {
    // Reserving the full count up front means a failure to allocate shows as no memory, not as a
    // throw mid-loop.
    layout->groups.reserve(groupEntries);
  } catch (const std::bad_alloc&) {
    return NoMemory(error);
  }
  uint64_t covered = 0;
  for (uint32_t r = 0; r < rawEntries; r++) {
    const uint8_t* entry = raw.data() + size_t(r) * kRawEntryBytes;
    const uint64_t offset = Be64(entry), length = Be64(entry + 8);
    const uint32_t first = Be32(entry + 16), count = Be32(entry + 20);
    // Each entry's groups begin at its offset rounded down to 0x8000, and that must be where the
    // last entry ended; so every entry but the last must end on a 0x8000 boundary.
    const uint64_t start = offset / 0x8000 * 0x8000;
    // Checking `offset > discBytes` first keeps `discBytes - offset` from wrapping.
    if (start != covered || offset > discBytes || length > discBytes - offset)
      return Damaged(error, "the raw-data entries do not cover the disc");
    const uint64_t end = offset + length;
    // The count must be the chunks from the rounded start to the end, rounded up: offset 0x80 to
    // 0x50000 with 0x20000 chunks gives (0x50000 + 0x1FFFF) / 0x20000 = 3; the 64-bit sum keeps
    // `first + count` from wrapping.
    if (uint64_t(count) != (end - start + layout->chunkBytes - 1) / layout->chunkBytes ||
        uint64_t(first) + count > groupEntries)
      return Damaged(error, "raw-data entry " + std::to_string(r) + " does not have the groups its stretch needs");
    for (uint32_t g = 0; g < count; g++) {
      const uint64_t at = start + uint64_t(g) * layout->chunkBytes;
      const uint64_t left = end - at;
      // Every group is a whole chunk but the entry's last; in the example above the third group at
      // 0x40000 holds 0x10000 bytes.
      const uint32_t bytes = left < layout->chunkBytes ? uint32_t(left) : layout->chunkBytes;
      if (!TakeGroup(table.data() + size_t(first + g) * kGroupEntryBytes, first + g, at, bytes, layout, error)) return 0;
    }
    covered = end;
  }
  // After the last entry its end must be the disc's end.
  if (covered != discBytes) return Damaged(error, "the raw-data entries do not cover the disc");
  return 1;
}

int ReadRvzLayout(InputFile* file, uint64_t fileBytes, RvzLayout* layout, ImageError* error) {
  // Set first, as ReadTable and TakeGroup check offsets against it.
  layout->fileBytes = fileBytes;
  uint8_t head[kHeadBytes];
  if (fileBytes < kHeadBytes) return Damaged(error, "the file is cut short within its head");
  if (!ReadExactly(file, 0, head, kHeadBytes, error)) return 0;
  uint32_t discStructBytes = 0;
  if (!CheckHead(head, fileBytes, &discStructBytes, error)) return 0;
  layout->discBytes = Be64(head + kHeadDiscBytes);
  // Nothing in the file's groups or tables may start before this.
  layout->headBytes = kHeadBytes + discStructBytes;
  // CheckHead has bounded discStructBytes to this buffer's size.
  uint8_t disc[kMostDiscStructBytes];
  if (!ReadExactly(file, kHeadBytes, disc, discStructBytes, error)) return 0;
  if (!CheckDiscStruct(head, disc, discStructBytes, layout, error)) return 0;

  const uint32_t rawEntries = Be32(disc + kDiscRawEntries), groupEntries = Be32(disc + kDiscGroups);
  if (rawEntries == 0 || rawEntries > kMostRawEntries)
    return Damaged(error, std::to_string(rawEntries) + " raw-data entries, which no disc has");
  // A bound on the groups: one per whole chunk, plus one for each entry's rounding and one more; a
  // 0x50000-byte disc in 0x20000 chunks with one entry allows 2 + 1 + 1 = 4.
  const uint64_t mostGroups = layout->discBytes / layout->chunkBytes + rawEntries + 1;
  if (groupEntries == 0 || groupEntries > mostGroups)
    return Damaged(error, std::to_string(groupEntries) + " groups, more than a disc of " + Bytes(layout->discBytes) + " needs");
  std::vector<uint8_t> raw, groups;
  // The group table is read only if the raw-data table was read.
  if (!ReadTable(file, *layout, Be64(disc + kDiscRawAt), Be32(disc + kDiscRawStoredBytes), rawEntries * kRawEntryBytes,
                 "raw-data table", &raw, error) ||
      !ReadTable(file, *layout, Be64(disc + kDiscGroupsAt), Be32(disc + kDiscGroupsStoredBytes),
                 groupEntries * kGroupEntryBytes, "group table", &groups, error))
    return 0;
  return TakeGroups(raw, rawEntries, groups, groupEntries, layout->discBytes, layout, error);
}
