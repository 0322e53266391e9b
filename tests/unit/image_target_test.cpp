// The pre-flight verdict on the folder chosen for an image, from what the system reports.
#include <gtest/gtest.h>

#include <string>

#include "extract/image_target.h"
#include "extract/rvz_target.h"
#include "extract/protocol.h"

namespace {

const uint64_t kGameCube = ImageSize(kExtractMethods[0]);
const uint64_t kWiiSingle = ImageSize(kExtractMethods[1]);
const uint64_t kWiiDual = ImageSize(kExtractMethods[2]);
const uint64_t kPlenty = 2000000000000ull;

TEST(ImageTarget, VerdictFromFileSystemAndFreeSpace) {
  const struct {
    const char* fileSystem;
    uint64_t freeBytes, image;
    TargetVerdict verdict;
  } cases[] = {
      {"NTFS", kPlenty, kWiiDual, TARGET_OK},
      {"exFAT", kPlenty, kWiiDual, TARGET_OK},
      {"FAT32", kPlenty, kGameCube, TARGET_OK},  // 1.46 GB fits in a FAT32 file
      {"FAT32", kPlenty, kWiiSingle, TARGET_FILE_TOO_LARGE},
      {"FAT32", kPlenty, kWiiDual, TARGET_FILE_TOO_LARGE},
      {"FAT", kPlenty, kWiiSingle, TARGET_FILE_TOO_LARGE},
      {"fat32", kPlenty, kWiiSingle, TARGET_FILE_TOO_LARGE},
      {"FAT32", kPlenty, 0xFFFFFFFFull, TARGET_OK},  // the largest FAT file
      {"FAT32", kPlenty, 0x100000000ull, TARGET_FILE_TOO_LARGE},
      {"FAT32", 1000, kWiiSingle, TARGET_FILE_TOO_LARGE},  // the file system is the first reason
      {"NTFS", kGameCube, kGameCube, TARGET_OK},          // exactly enough
      {"NTFS", kGameCube - 1, kGameCube, TARGET_NO_SPACE},
      {"FAT32", kGameCube - 1, kGameCube, TARGET_NO_SPACE},
      {"NTFS", 0, kGameCube, TARGET_NO_SPACE},
      // What the system would not tell is no reason to refuse.
      {"", FREE_BYTES_UNKNOWN, kWiiDual, TARGET_OK},
      {nullptr, kPlenty, kWiiDual, TARGET_OK},
      {"NTFS", FREE_BYTES_UNKNOWN, kWiiDual, TARGET_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JudgeTarget(c.fileSystem, c.freeBytes, c.image), c.verdict)
        << (c.fileSystem ? c.fileSystem : "(null)") << ", " << c.freeBytes << " free, image " << c.image;
}

TEST(ImageTarget, RefusalTexts) {
  const struct {
    TargetVerdict verdict;
    uint64_t freeBytes, image;
    const char* text;
  } cases[] = {
      {TARGET_FILE_TOO_LARGE, kPlenty, kWiiSingle,
       "Error: The target drive cannot hold a file larger than 4 GB (FAT32). Choose a folder on an NTFS or exFAT drive."},
      {TARGET_NO_SPACE, 64 * 1048576, kGameCube,
       "Error: Not enough free space on the target drive: the image needs 1460 MB, the drive has 67 MB free."},
      // Needed is rounded up and free down: a shortfall of one byte never reads as enough.
      {TARGET_NO_SPACE, kGameCube - 1, kGameCube,
       "Error: Not enough free space on the target drive: the image needs 1460 MB, the drive has 1459 MB free."},
      {TARGET_NO_SPACE, 0, kWiiDual,
       "Error: Not enough free space on the target drive: the image needs 8512 MB, the drive has 0 MB free."},
  };
  for (const auto& c : cases) {
    char out[256];
    FormatTargetRefusal(out, sizeof out, c.verdict, c.freeBytes, c.image);
    EXPECT_STREQ(out, c.text);
  }
}

// A dump to RVZ needs the raw image and the largest RVZ of it side by side, and says so; a FAT32
// drive takes its GameCube files.
TEST(ImageTarget, AnRvzDumpNeedsRoomForTheRawImageAndTheRvz) {
  const uint64_t rvz = LargestRvzBytes(kGameCube);
  EXPECT_GT(rvz, kGameCube + (1u << 20)) << "room for an RVZ that did not shrink, and its tables";
  EXPECT_EQ(JudgeTarget("FAT32", kGameCube + rvz, kGameCube, rvz), TARGET_OK);
  EXPECT_EQ(JudgeTarget("NTFS", kGameCube + rvz - 1, kGameCube, rvz), TARGET_NO_SPACE);
  EXPECT_EQ(JudgeTarget("NTFS", kGameCube * 2, kGameCube, rvz), TARGET_NO_SPACE);
  char out[384];
  FormatTargetRefusal(out, sizeof out, TARGET_NO_SPACE, kGameCube, kGameCube, rvz);
  EXPECT_STREQ(out,
               "Error: Not enough free space on the target drive: a dump to RVZ needs 2944 MB at its largest (the raw "
               "image and the RVZ made from it, side by side), the drive has 1459 MB free.");
}

// The files of a dump to RVZ, by the name the user chose.
TEST(RvzDumpNames, FromTheTarget) {
  const struct {
    const char* target;
    bool rvz;
    const char* partial;
    const char* iso;
  } cases[] = {
      {"/games/disc.rvz", true, "/games/disc.rvz.part.iso", "/games/disc.iso"},
      {"C:\\Games\\Disc 1.RVZ", true, "C:\\Games\\Disc 1.RVZ.part.iso", "C:\\Games\\Disc 1.iso"},
      {"disc.rvz", true, "disc.rvz.part.iso", "disc.iso"},
      {"/games/disc.iso", false, "/games/disc.iso.part.iso", "/games/disc.iso"},
      {"/games/disc.rvz.iso", false, "/games/disc.rvz.iso.part.iso", "/games/disc.rvz.iso"},
      {"/games/.rvz", false, "/games/.rvz.part.iso", "/games/.iso"},
      {"/games.rvz/disc", false, "/games.rvz/disc.part.iso", "/games.rvz/disc.iso"},
  };
  for (const auto& c : cases) {
    char partial[256], iso[256];
    EXPECT_EQ(NamesRvzImage(c.target), c.rvz) << c.target;
    ASSERT_TRUE(PartialImagePath(c.target, partial, sizeof partial));
    EXPECT_STREQ(partial, c.partial);
    ASSERT_TRUE(IsoBesidePath(c.target, iso, sizeof iso));
    EXPECT_STREQ(iso, c.iso);
  }
  char tight[8];
  EXPECT_FALSE(PartialImagePath("disc.rvz", tight, sizeof tight));
}

}  // namespace
