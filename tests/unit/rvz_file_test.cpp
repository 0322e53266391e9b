// An RVZ written and read back through the Windows seams (the file seeks, CNG's SHA-1, the static
// Zstandard): the same disc comes back. The format's own tests run natively (tests/rvz).
#include <gtest/gtest.h>

#include "rvz/rvz_files.h"
#include "rvz/test_disc.h"
#include "test_system.h"

TEST(RvzFile, RoundTripGivesTheDiscBack) {
  const std::vector<uint8_t> disc = MakeTestDisc(kTestDiscMinBytes + 0x1234);
  const std::string folder = NewTempFolder("kavrel-rvz-file");
  const std::string path = InFolder(folder, "disc.rvz");
  RvzSettings settings;
  settings.chunkBytes = 0x8000;
  std::vector<uint8_t> back;
  ImageInfo info;
  ImageError error;
  ASSERT_TRUE(WriteAndReadBack(path, disc, settings, &back, &info, &error)) << error.text;
  EXPECT_TRUE(back == disc);
  EXPECT_EQ(info.format, FORMAT_RVZ);
  EXPECT_LT(info.fileBytes, disc.size() / 2);
  RemoveTree(folder);
}
