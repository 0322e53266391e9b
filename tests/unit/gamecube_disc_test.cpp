// The simulated console's GameCube disc read as a disc reader reads a retail one: the header's
// pointers, the apploader and the program's headers, the file system table and the padding
// around the files, for the default header and for one a test patches in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_format/junk.h"
#include "sim/sim_config.h"

namespace {

uint64_t DiscBytes() {
  DiscLayout layout;
  DiscDefaultLayout(0x22, &layout);
  return layout.packets * kDiscBlockBytes + layout.tailBytes;
}

class Disc {
 public:
  explicit Disc(const std::string& config) : config_(ParseSimConfig(config)), patches_(config_.Patches(0x22)) {}
  std::vector<uint8_t> Bytes(uint64_t offset, size_t len) const {
    std::vector<uint8_t> bytes(len);
    DiscContentFill(0x22, offset, bytes.data(), len, &patches_);
    return bytes;
  }
  uint32_t Word(uint64_t offset) const {
    const std::vector<uint8_t> b = Bytes(offset, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }

 private:
  SimConfig config_;
  DiscPatches patches_;
};

uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The retail padding at [offset, offset + len), which lies within one 32 KiB block.
std::vector<uint8_t> Junk(const std::vector<uint8_t>& head, uint64_t offset, size_t len) {
  std::vector<uint8_t> bytes(len);
  JunkGenerator generator;
  StartDiscJunk(&generator, head.data(), head[6], offset);
  NextJunk(&generator, bytes.data(), uint32_t(len));
  return bytes;
}

struct FileEntry {
  std::string path;
  uint64_t offset, size;
};

TEST(GameCubeDisc, ReadsAsARetailDisc) {
  const struct {
    const char* config;
    const char* gameId;
    uint32_t region;
  } cases[] = {
      {"", "GKDE01", 1},
      {"game_id=GALP01;disc_number=1;title=Another Game", "GALP01", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    const Disc disc(c.config);
    const std::vector<uint8_t> head = disc.Bytes(0, 0x440);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 6), c.gameId);
    EXPECT_EQ(WordAt(head, 0x1C), kDiscGameCubeMagic);
    EXPECT_EQ(disc.Word(0x458), c.region) << "bi2.bin's region follows the game code";

    const std::vector<uint8_t> apploader = disc.Bytes(0x2440, 0x20);
    EXPECT_EQ(std::string(apploader.begin(), apploader.begin() + 10), "2026/12/01");
    const uint32_t entry = WordAt(apploader, 0x10), size = WordAt(apploader, 0x14);
    EXPECT_TRUE(entry >= 0x81200000 && entry < 0x81200000 + size) << std::hex << entry;

    // The program: each section inside the file, the entry point in a text section, the file
    // system table after it.
    const uint32_t dolOffset = WordAt(head, 0x420), fstOffset = WordAt(head, 0x424), fstSize = WordAt(head, 0x428);
    const std::vector<uint8_t> dol = disc.Bytes(dolOffset, 0x100);
    uint64_t dolEnd = 0x100;
    bool entryInText = false;
    for (int s = 0; s < 18; s++) {
      const uint32_t at = WordAt(dol, 4 * s), address = WordAt(dol, 0x48 + 4 * s), bytes = WordAt(dol, 0x90 + 4 * s);
      if (bytes == 0) continue;
      EXPECT_GE(at, 0x100u) << "section " << s;
      dolEnd = std::max<uint64_t>(dolEnd, uint64_t(at) + bytes);
      const uint32_t start = WordAt(dol, 0xE0);
      if (s < 7 && start >= address && start < address + bytes) entryInText = true;
    }
    EXPECT_TRUE(entryInText);
    EXPECT_LE(dolOffset + dolEnd, fstOffset);
    EXPECT_EQ(WordAt(head, 0x42C), fstSize);

    // The table: a root folder, folders that end within it, names inside the string table, and
    // files after the table, inside the disc, apart from each other.
    const std::vector<uint8_t> fst = disc.Bytes(fstOffset, fstSize);
    ASSERT_EQ(fst[0], 1) << "the root is a folder";
    const uint32_t count = WordAt(fst, 8);
    ASSERT_LE(count * 12ull, fstSize);
    std::vector<FileEntry> files;
    std::vector<std::pair<uint32_t, std::string>> folders = {{count, ""}};
    for (uint32_t i = 1; i < count; i++) {
      while (i >= folders.back().first) folders.pop_back();
      const uint32_t nameAt = count * 12 + (WordAt(fst, 12 * i) & 0xFFFFFF);
      ASSERT_LT(nameAt, fstSize) << "entry " << i;
      const std::string path = folders.back().second + reinterpret_cast<const char*>(&fst[nameAt]);
      const uint32_t a = WordAt(fst, 12 * i + 4), b = WordAt(fst, 12 * i + 8);
      if (fst[12 * i] == 1) {
        EXPECT_TRUE(b > i && b <= folders.back().first) << path;
        folders.push_back({b, path + "/"});
      } else {
        files.push_back({path, a, b});
      }
    }
    EXPECT_GE(files.size(), 200u);
    uint64_t end = fstOffset + fstSize;
    for (const FileEntry& f : files) {
      EXPECT_GE(f.offset, end) << f.path;
      end = f.offset + f.size;
    }
    const uint64_t discBytes = DiscBytes();
    EXPECT_LT(end, discBytes);

    // The padding: from each file's end to the next 32 KiB, and from the last file to the end.
    for (const FileEntry& f : files) {
      const uint64_t at = f.offset + f.size, blockEnd = (at / kJunkBlockBytes + 1) * kJunkBlockBytes;
      if (at % kJunkBlockBytes == 0) continue;  // the next file may start right there
      const size_t len = size_t(std::min<uint64_t>(blockEnd - at, 64));
      EXPECT_EQ(disc.Bytes(at, len), Junk(head, at, len)) << "after " << f.path;
    }
    EXPECT_EQ(disc.Bytes(discBytes - 64, 64), Junk(head, discBytes - 64, 64)) << "at the disc's end";
  }
}

}  // namespace
