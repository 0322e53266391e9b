// The image stream's verdicts: an image is complete only when its last buffered bytes reached the
// file. The failing stream is a real one that refuses what it is given (test_system.h), so the bytes
// stay in the stream's buffer until the final flush, which fails.
#include <gtest/gtest.h>

#include <string>

#include "extract/image_file.h"
#include "platform/files.h"
#include "test_system.h"

namespace {

std::string TempPath(const char* name) {
  static const std::string folder = NewTempFolder("kavrel-image-file");
  return InFolder(folder, name);
}

TEST(ImageFile, CompleteOnlyWhenTheLastBytesReachTheFile) {
  const uint8_t tail[100] = {1, 2, 3};
  const std::string good = TempPath("kavrel-image-good.bin");
  FILE* f = fopen(good.c_str(), "wb");
  ASSERT_TRUE(f);
  EXPECT_TRUE(WriteToImage(f, tail, sizeof tail));
  EXPECT_TRUE(CloseImage(f));
  RemoveFile(good.c_str());

  const std::string bad = TempPath("kavrel-image-bad.bin");
  f = StreamThatCannotFlush(bad);
  ASSERT_TRUE(f);
  EXPECT_TRUE(WriteToImage(f, tail, sizeof tail)) << "the bytes only went into the stream's buffer";
  EXPECT_FALSE(CloseImage(f)) << "a failed last flush was taken for a complete image";
  RemoveFile(bad.c_str());
}

// The stream's own flush succeeds (nothing is buffered), but the system refuses to write its cache
// to the device for a handle without write access: the image is not on the disk.
TEST(ImageFile, CompleteOnlyWhenTheDeviceFlushSucceeds) {
  const std::string path = TempPath("kavrel-image-nodevice.bin");
  FILE* f = StreamThatCannotFlush(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(fflush(f), 0) << "the fixture must fail only in the device flush";
  EXPECT_FALSE(ForceToDisk(f));
  EXPECT_FALSE(CloseImage(f)) << "an image whose data never reached the device was taken for complete";
  RemoveFile(path.c_str());

  const std::string good = TempPath("kavrel-image-ondisk.bin");
  f = fopen(good.c_str(), "wb");
  ASSERT_TRUE(f);
  const uint8_t data[10] = {9};
  EXPECT_TRUE(WriteToImage(f, data, sizeof data));
  EXPECT_TRUE(ForceToDisk(f));
  EXPECT_TRUE(CloseImage(f));
  RemoveFile(good.c_str());
}

TEST(ImageFile, WriteReportsTheStreamsError) {
  const std::string bad = TempPath("kavrel-image-bad2.bin");
  FILE* f = StreamThatCannotFlush(bad);
  ASSERT_TRUE(f);
  std::string block(61440, 'x');  // larger than the buffer: written through at once, and refused
  EXPECT_FALSE(WriteToImage(f, (const uint8_t*)block.data(), (uint32_t)block.size()));
  CloseImage(f);
  RemoveFile(bad.c_str());
}

}  // namespace
