// Damaged and hostile RVZ files: each gives its problem and its exact text, found when the file is
// opened (its head and tables) or when its groups are read, and nothing past a buffer is read or
// written meanwhile (the tests run under the sanitizers' eyes when built with them). Each case
// starts from a good file the writer made and changes what it must, then puts the hashes right
// where the case is not about them, as a hostile file would.
#include <gtest/gtest.h>
#include <string.h>
#include <zstd.h>

#include <functional>

#include "image_format/junk.h"
#include "image_format/rvz_layout.h"
#include "rvz_files.h"
#include "test_disc.h"
#include "unit/test_system.h"

namespace {

// A good RVZ's bytes, to be changed.
struct RvzBytes {
  std::vector<uint8_t> bytes;

  uint8_t* Disc() { return bytes.data() + kHeadBytes; }
  uint32_t DiscField(uint32_t at) { return Be32(Disc() + at); }
  // Only the Zstandard setting counts as compressed here; any other value makes Table and Stored
  // treat the tables as raw bytes.
  bool Compressed() { return DiscField(kDiscCompression) == kCompressionZstd; }

  // Finds a table through the disc struct's 64-bit offset at atField and its stored size at
  // sizeField; a compressed table must inflate to exactly `expected` bytes, or the test fails.
  std::vector<uint8_t> Table(uint32_t atField, uint32_t sizeField, uint32_t expected) {
    const uint8_t* stored = bytes.data() + Be64(Disc() + atField);
    const uint32_t size = DiscField(sizeField);
    if (!Compressed()) return std::vector<uint8_t>(stored, stored + size);
    std::vector<uint8_t> table(expected);
    EXPECT_EQ(ZSTD_decompress(table.data(), expected, stored, size), expected);
    return table;
  }
  std::vector<uint8_t> Groups() {
    return Table(kDiscGroupsAt, kDiscGroupsStoredBytes, DiscField(kDiscGroups) * kGroupEntryBytes);
  }
  // Appends bytes at the end (at a multiple of 4) and gives their offset.
  uint64_t Append(const std::vector<uint8_t>& more) {
    // Padding comes first because group entries hold offsets divided by 4; a 1001-byte file grows
    // to 1004, and `more` lands at offset 1004.
    bytes.resize((bytes.size() + 3) / 4 * 4);
    uint64_t at = bytes.size();
    bytes.insert(bytes.end(), more.begin(), more.end());
    return at;
  }
  std::vector<uint8_t> Stored(const std::vector<uint8_t>& table) {
    // Tables are compressed only when the file's are, so a level-0 file keeps raw tables and a
    // level-5 file gets Zstandard ones.
    if (!Compressed()) return table;
    std::vector<uint8_t> out(ZSTD_compressBound(table.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), table.data(), table.size(), 3));
    return out;
  }
  // A new group table, appended.
  void SetGroups(const std::vector<uint8_t>& table) {
    std::vector<uint8_t> stored = Stored(table);
    // The old table stays in the file as unused bytes; only the disc struct's offset and stored
    // size move to the appended copy.
    PutBe64(Disc() + kDiscGroupsAt, Append(stored));
    PutBe32(Disc() + kDiscGroupsStoredBytes, uint32_t(stored.size()));
  }
  // Group `index`'s entry changed to point at `stored`, appended.
  void SetGroup(uint32_t index, const std::vector<uint8_t>& stored, bool compressed, uint32_t packedBytes) {
    // The table is read before Append grows the file, so it comes from its current place; the
    // entry then holds the offset divided by 4, the stored size with the compressed bit, and the
    // packed byte count.
    std::vector<uint8_t> table = Groups();
    uint8_t* entry = table.data() + index * kGroupEntryBytes;
    PutBe32(entry, uint32_t(Append(stored) / 4));
    PutBe32(entry + 4, uint32_t(stored.size()) | (compressed ? kGroupCompressedBit : 0));
    PutBe32(entry + 8, packedBytes);
    SetGroups(table);
  }
  // The file's size and both hashes put right.
  void Seal() {
    // Writing the file's present size keeps the size check quiet, so only the case's own change is
    // found.
    PutBe64(bytes.data() + kHeadFileBytes, bytes.size());
    Sha1Of(Disc(), Be32(bytes.data() + kHeadDiscStructBytes), bytes.data() + kHeadDiscStructHash);
    // The head hash is taken last, over the first kHeadHash bytes, so it covers any field written
    // just above that lies within them.
    Sha1Of(bytes.data(), kHeadHash, bytes.data() + kHeadHash);
  }
};

std::vector<uint8_t> Zstd(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 1));
  return out;
}

// Both good files use 32768-byte chunks; the group cases size their bad payloads against this.
const uint32_t kChunk = 0x8000;

struct Case {
  const char* name;
  // 0 selects good[0] and 5 selects good[1] in the test.
  int level;  // of the good file it starts from
  std::function<void(RvzBytes&)> change;
  ImageProblem problem;
  std::string text;  // "@" stands for the file's size before the change, "#" for its offset of the change
};

// The offset the last Append gave, for the texts.
uint64_t gAppended = 0;
// Pads exactly as Append will, so the noted offset is where SetGroup puts the group's bytes; the
// new table is appended after them, so "$" in a text names the group, not the table.
void SetGroupNoted(RvzBytes& f, uint32_t index, const std::vector<uint8_t>& stored, bool compressed, uint32_t packed) {
  f.bytes.resize((f.bytes.size() + 3) / 4 * 4);
  gAppended = f.bytes.size();
  f.SetGroup(index, stored, compressed, packed);
}

// The group table stored with more or fewer bytes than its entries take.
void ResizeGroupTable(RvzBytes& f, int change) {
  // Used only on level-5 files, where Stored compresses the longer or shorter table while the
  // group count still asks for the old size.
  std::vector<uint8_t> table = f.Groups();
  table.resize(table.size() + change);
  f.SetGroups(table);
  f.Seal();
}

std::string Hex(uint64_t v) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", (unsigned long long)v);
  return text;
}

const std::vector<Case>& Cases() {
  // Cases without Seal keep the good file's size field and hashes: "cut short" and "longer" then
  // differ from the good file only in length, and "a WIA" must be named unsupported even though
  // its change also breaks the head hash.
  static const std::vector<Case> cases = {
      {"bad head hash", 5, [](RvzBytes& f) { f.bytes[kHeadDiscBytes + 7] ^= 1; }, IMAGE_DAMAGED,
       "the file head's hash does not match"},
      {"bad disc struct hash", 5,
       [](RvzBytes& f) {
         // Flips one bit in the disc struct and rehashes only the head, so the head passes and the
         // disc struct's own hash fails.
         f.Disc()[kDiscHeader + 0x20] ^= 1;
         Sha1Of(f.bytes.data(), kHeadHash, f.bytes.data() + kHeadHash);
       },
       IMAGE_DAMAGED, "the disc struct's hash does not match"},
      {"cut short", 5, [](RvzBytes& f) { f.bytes.resize(f.bytes.size() - 100); }, IMAGE_DAMAGED,
       "the file is cut short: @-100 bytes of the @ bytes its head gives"},
      {"longer than its head says", 5, [](RvzBytes& f) { f.bytes.push_back(0); }, IMAGE_DAMAGED,
       "the file is @+1 bytes long, but its head gives @ bytes"},
      {"a WIA", 5, [](RvzBytes& f) { memcpy(f.bytes.data(), "WIA\x01", 4); }, IMAGE_UNSUPPORTED,
       "a WIA image, which this version does not read"},
      {"a Wii RVZ", 5, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscKind, kDiscKindWii), f.Seal(); }, IMAGE_UNSUPPORTED,
       "a Wii RVZ, which this version cannot check yet"},
      {"purge", 0, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscCompression, 1), f.Seal(); }, IMAGE_UNSUPPORTED,
       "compressed with purge, which this version does not read"},
      {"bzip2", 0, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscCompression, 2), f.Seal(); }, IMAGE_UNSUPPORTED,
       "compressed with bzip2, which this version does not read"},
      {"LZMA", 0, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscCompression, 3), f.Seal(); }, IMAGE_UNSUPPORTED,
       "compressed with LZMA, which this version does not read"},
      {"LZMA2", 0, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscCompression, 4), f.Seal(); }, IMAGE_UNSUPPORTED,
       "compressed with LZMA2, which this version does not read"},
      {"a newer version", 5, [](RvzBytes& f) { PutBe32(f.bytes.data() + kHeadCompatible, 0x02000000), f.Seal(); },
       IMAGE_UNSUPPORTED, "an RVZ of a newer version, which this version does not read"},
      {"a chunk size RVZ does not allow", 5, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscChunkBytes, 0xC000), f.Seal(); },
       IMAGE_DAMAGED, "a chunk size of 49152 bytes, which RVZ does not allow"},
      {"absurd group count", 5, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscGroups, 0xFFFFFFFF), f.Seal(); },
       IMAGE_DAMAGED, "4294967295 groups, more than a disc of 3145728 bytes needs"},
      {"absurd raw-data count", 5, [](RvzBytes& f) { PutBe32(f.Disc() + kDiscRawEntries, 0x40000000), f.Seal(); },
       IMAGE_DAMAGED, "1073741824 raw-data entries, which no disc has"},
      {"absurd disc size", 5, [](RvzBytes& f) { PutBe64(f.bytes.data() + kHeadDiscBytes, ~0ull), f.Seal(); },
       IMAGE_DAMAGED, "a disc of 18446744073709551615 bytes, which no disc is"},
      {"group table outside the file", 5,
       [](RvzBytes& f) { PutBe64(f.Disc() + kDiscGroupsAt, f.bytes.size() - 8), f.Seal(); }, IMAGE_DAMAGED,
       "the group table at offset #-8 lies outside the file"},
      {"group table over the head", 5, [](RvzBytes& f) { PutBe64(f.Disc() + kDiscGroupsAt, 0x10), f.Seal(); },
       IMAGE_DAMAGED, "the group table at offset 0x10 overlaps the file head"},
      {"group table that decompresses long", 5, [](RvzBytes& f) { ResizeGroupTable(f, kGroupEntryBytes); },
       IMAGE_DAMAGED, "the group table does not decompress to its size"},
      {"group table that decompresses short", 5, [](RvzBytes& f) { ResizeGroupTable(f, -1); }, IMAGE_DAMAGED,
       "the group table does not decompress to its size"},
      {"group outside the file", 0,
       [](RvzBytes& f) {
         std::vector<uint8_t> table = f.Groups();
         // Offsets are stored divided by 4: writing 0x10000000 / 4 puts group 3 at 0x10000000, the
         // offset the text names.
         PutBe32(table.data() + 3 * kGroupEntryBytes, 0x10000000 / 4);
         f.SetGroups(table);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 3 at offset 0x10000000 lies outside the file"},
      {"group over the head", 0,
       [](RvzBytes& f) {
         std::vector<uint8_t> table = f.Groups();
         // A stored 0x10 means 0x10 × 4 = 0x40 in the file, which is why the text says 0x40.
         PutBe32(table.data() + 3 * kGroupEntryBytes, 0x10);
         f.SetGroups(table);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 3 at offset 0x40 overlaps the file head"},
      {"group that says it packs to gigabytes", 5,
       [](RvzBytes& f) {
         // 100 bytes compress to a tiny payload, while the packed field claims 0x40000000 bytes.
         SetGroupNoted(f, 1, Zstd(std::vector<uint8_t>(100, 1)), true, 0x40000000);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 1 at offset $ says it packs to more than a group can"},
      {"group that decompresses short", 5,
       [](RvzBytes& f) {
         // 32767 bytes, one short of the 32768-byte chunk.
         SetGroupNoted(f, 1, Zstd(std::vector<uint8_t>(kChunk - 1, 7)), true, 0);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 1 at offset $ does not decompress to its size"},
      {"decompression bomb", 5,
       [](RvzBytes& f) {
         // 64 << 20 = 67108864 zero bytes compress small but inflate far past one 32768-byte
         // chunk.
         SetGroupNoted(f, 1, Zstd(std::vector<uint8_t>(64 << 20, 0)), true, 0);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 1 at offset $ decompresses to more than its size"},
      {"group that is no Zstandard", 5,
       [](RvzBytes& f) {
         // 200 bytes of 0x5A, flagged as compressed, that do not form a Zstandard frame.
         SetGroupNoted(f, 1, std::vector<uint8_t>(200, 0x5A), true, 0);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 1 at offset $ does not decompress"},
      {"packed run past the group's end", 0,
       [](RvzBytes& f) {
         std::vector<uint8_t> runs(4 + kJunkSeedBytes);
         // A single run with the junk bit set, 32769 bytes long, one past the chunk; the seed's
         // bytes follow it, and the packed count is the run list's own length.
         PutBe32(runs.data(), (kChunk + 1) | kRunJunkBit);
         SetGroupNoted(f, 2, runs, false, uint32_t(runs.size()));
         f.Seal();
       },
       IMAGE_DAMAGED, "group 2 at offset $ does not unpack to its size"},
      {"packed run cut short", 0,
       [](RvzBytes& f) {
         std::vector<uint8_t> runs(8, 0);
         PutBe32(runs.data(), 100);  // 100 bytes as they are, but 4 follow
         SetGroupNoted(f, 2, runs, false, uint32_t(runs.size()));
         f.Seal();
       },
       IMAGE_DAMAGED, "group 2 at offset $ does not unpack to its size"},
      {"stored group of the wrong size", 0,
       [](RvzBytes& f) {
         // 32764 bytes stored raw, 4 short of the chunk.
         SetGroupNoted(f, 2, std::vector<uint8_t>(kChunk - 4, 1), false, 0);
         f.Seal();
       },
       IMAGE_DAMAGED, "group 2 at offset $ is not the size of its chunk"},
  };
  return cases;
}

std::string Expected(std::string text, uint64_t goodBytes) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  };
  // "@-100" and "@+1" must be replaced before "@", or the bare "@" would turn them into "N-100";
  // with 5000 good bytes, "@-100 bytes of the @ bytes" becomes "4900 bytes of the 5000 bytes".
  replace("@-100", std::to_string(goodBytes - 100));
  replace("@+1", std::to_string(goodBytes + 1));
  replace("@", std::to_string(goodBytes));
  replace("#-8", Hex(goodBytes - 8));
  replace("$", Hex(gAppended));
  return text;
}

TEST(RvzDamaged, EachFileGivesItsProblemAndText) {
  const std::string folder = NewTempFolder("kavrel-rvz-damaged");
  // Both good files hold the same disc; they differ only in level, 0 or 5.
  const std::vector<uint8_t> disc = MakeTestDisc(kTestDiscMinBytes);
  std::vector<uint8_t> good[2];
  for (int level : {0, 5}) {
    RvzSettings settings;
    settings.chunkBytes = kChunk;
    settings.level = level;
    const std::string path = InFolder(folder, "good.rvz");
    std::vector<uint8_t> back;
    ImageInfo info;
    ImageError error;
    // Each good file must read back as the disc, so a later failure comes from the case's change
    // alone.
    ASSERT_TRUE(WriteAndReadBack(path, disc, settings, &back, &info, &error)) << error.text;
    ASSERT_TRUE(back == disc);
    FILE* file = fopen(path.c_str(), "rb");
    // Sized from info.fileBytes, the length the writer reports for the file.
    good[level ? 1 : 0].resize(info.fileBytes);
    ASSERT_EQ(fread(good[level ? 1 : 0].data(), 1, info.fileBytes, file), info.fileBytes);
    fclose(file);
  }
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Copies the good bytes, so no case's change reaches the next case.
    RvzBytes f{good[c.level ? 1 : 0]};
    // Taken before the change, because the "@" and "#-8" placeholders refer to the unchanged file.
    const uint64_t goodBytes = f.bytes.size();
    // Reset so a case that never calls SetGroupNoted cannot carry over an earlier case's offset.
    gAppended = 0;
    c.change(f);
    const std::string path = InFolder(folder, "damaged.rvz");
    WriteTestFile(path, std::string(f.bytes.begin(), f.bytes.end()));
    std::vector<uint8_t> back;
    ImageInfo info;
    ImageError error;
    // Each damaged file must fail to read, with a result of 0 and the case's exact problem and
    // text.
    EXPECT_EQ(ReadImageFile(path, &back, &info, &error), 0);
    EXPECT_EQ(error.problem, c.problem);
    EXPECT_EQ(error.text, Expected(c.text, goodBytes));
  }
  RemoveTree(folder);
}

}  // namespace
