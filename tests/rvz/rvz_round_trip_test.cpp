// Small GameCube discs through the writer and back through the reader, at every chunk size the
// writer offers and at the levels that matter (none, the fastest, the default, the strongest): the
// same bytes come back, the padding and the zeros shrink the file, and the reader reports the
// settings it was written with. A raw image reads as it is.
#include <gtest/gtest.h>

#include <fstream>

#include "image_format/rvz_layout.h"
#include "rvz_files.h"
#include "test_disc.h"
#include "unit/test_system.h"

namespace {

struct RoundTrip {
  uint32_t chunkBytes;
  int level;
};

class RvzRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Not a multiple of any chunk size: the last group is a short one.
const uint64_t kDiscBytes = 0x41A000 + 0x1234;

TEST_P(RvzRoundTrip, GivesTheDiscBack) {
  const RoundTrip c = GetParam();
  static const std::vector<uint8_t> disc = MakeTestDisc(kDiscBytes);
  const std::string folder = NewTempFolder("kavrel-rvz-round-trip");
  const std::string path = InFolder(folder, "disc.rvz");
  RvzSettings settings;
  settings.chunkBytes = c.chunkBytes;
  settings.level = c.level;
  std::vector<uint8_t> back;
  ImageInfo info;
  ImageError error;
  ASSERT_TRUE(WriteAndReadBack(path, disc, settings, &back, &info, &error)) << error.text;
  EXPECT_TRUE(back == disc);
  EXPECT_EQ(info.format, FORMAT_RVZ);
  EXPECT_EQ(info.kind, DISC_KIND_GAMECUBE);
  EXPECT_EQ(info.discBytes, disc.size());
  EXPECT_EQ(info.compression, c.level ? 5u : 0u);
  EXPECT_EQ(info.level, c.level);
  EXPECT_EQ(info.chunkBytes, c.chunkBytes);
  // Half the test disc is padding or zeros, and a quarter of it compresses.
  EXPECT_LT(info.fileBytes, disc.size() * (c.level ? 30 : 55) / 100);
  RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(ChunksAndLevels, RvzRoundTrip,
                         ::testing::Values(RoundTrip{0x8000, 5}, RoundTrip{0x10000, 1}, RoundTrip{0x20000, 0},
                                           RoundTrip{0x20000, 5}, RoundTrip{0x20000, 22}, RoundTrip{0x40000, 5},
                                           RoundTrip{0x80000, 1}, RoundTrip{0x100000, 0}, RoundTrip{0x200000, 5},
                                           RoundTrip{0x200000, 22}));

// A group table that compresses too little for the room at the file's start goes after the groups.
TEST(RvzRoundTripTable, ThatDoesNotFitGoesAtTheEnd) {
  const std::vector<uint8_t> disc = MakeVariedDisc(300);
  const std::string folder = NewTempFolder("kavrel-rvz-table");
  const std::string path = InFolder(folder, "disc.rvz");
  RvzSettings settings;
  settings.chunkBytes = 0x8000;
  std::vector<uint8_t> back;
  ImageInfo info;
  ImageError error;
  ASSERT_TRUE(WriteAndReadBack(path, disc, settings, &back, &info, &error)) << error.text;
  EXPECT_TRUE(back == disc);
  std::ifstream file(path, std::ios::binary);
  uint8_t head[kHeadBytes + kDiscStructBytes];
  file.read(reinterpret_cast<char*>(head), sizeof head);
  const uint64_t groupsAt = Be64(head + kHeadBytes + kDiscGroupsAt);
  EXPECT_EQ(groupsAt + Be32(head + kHeadBytes + kDiscGroupsStoredBytes), info.fileBytes);
  RemoveTree(folder);
}

TEST(RvzRawImage, ReadsAsItIs) {
  std::vector<uint8_t> disc = MakeTestDisc(kTestDiscMinBytes);
  const std::string folder = NewTempFolder("kavrel-rvz-raw");
  const std::string path = InFolder(folder, "disc.rvz");  // the name says RVZ; the content does not
  WriteTestFile(path, std::string(disc.begin(), disc.end()));
  std::vector<uint8_t> back;
  ImageInfo info;
  ImageError error;
  ASSERT_TRUE(ReadImageFile(path, &back, &info, &error)) << error.text;
  EXPECT_TRUE(back == disc);
  EXPECT_EQ(info.format, FORMAT_ISO);
  EXPECT_EQ(info.discBytes, disc.size());
  RemoveTree(folder);
}

TEST(RvzWriterSettings, RefusesWhatDolphinDoesNotTake) {
  struct Case {
    uint32_t chunkBytes;
    int level;
    bool valid;
  } cases[] = {{0x8000, 0, true},   {0x200000, 22, true}, {0x4000, 5, false},
               {0x30000, 5, false}, {0x400000, 5, false}, {0x20000, 23, false}, {0x20000, -1, false}};
  for (const Case& c : cases) {
    RvzSettings settings;
    settings.chunkBytes = c.chunkBytes;
    settings.level = c.level;
    std::string why;
    EXPECT_EQ(ValidRvzSettings(settings, &why), c.valid) << c.chunkBytes << " " << c.level;
    EXPECT_EQ(why.empty(), c.valid);
  }
}

// A full disk: the writer says so with the system's error, and frees what it holds.
TEST(RvzWriterFailure, FullDiskIsTheSystemsError) {
  std::vector<uint8_t> disc = MakeTestDisc(kTestDiscMinBytes);
  const std::string folder = NewTempFolder("kavrel-rvz-full");
  const ProcessCounts before = CountsOfThisProcess();
  FILE* file = StreamThatCannotFlush(InFolder(folder, "scratch"));
  ASSERT_TRUE(file);
  ImageError error;
  RvzWriter* writer = StartRvzWriter(file, disc.size(), RvzSettings(), &error);
  int ok = writer != nullptr;
  for (size_t at = 0; ok && at < disc.size(); at += 0x10000) ok = WriteRvz(writer, disc.data() + at, 0x10000, &error);
  if (ok)
    ok = FinishRvzWriter(writer, &error);
  else
    AbandonRvzWriter(writer);
  fclose(file);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error.problem, IMAGE_SYSTEM_ERROR);
  EXPECT_NE(error.error, 0u);
  const ProcessCounts after = CountsOfThisProcess();
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.handles, before.handles);
  RemoveTree(folder);
}

}  // namespace
