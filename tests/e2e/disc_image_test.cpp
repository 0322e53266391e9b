// Whole discs, as the console serves them: every method's complete image, compared byte for byte
// with the simulated console's content. The dual-layer image (8.5 GB) proves that writes past
// 4 GiB work; it needs the disk space and is skipped, with the reason, without it.
#include "extraction.h"

#include <algorithm>

namespace kavrel_test {
namespace {

struct DiscCase {
  const char* name;
  int method;
  uint64_t packets;
  uint32_t tail;
};
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

const DiscCase kDiscs[] = {
    {"GameCube", kGameCube, 23762, 40960},
    {"WiiSingleLayer", kWiiSingle, 76497, 4096},
    {"WiiDualLayer", kWiiDual, 138528, 0},
};

class DiscImage : public ExtractionTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(DiscImage, CompleteAndExact) {
  const DiscCase& c = GetParam();
  const uint64_t size = c.packets * kBlock + c.tail;
  ULARGE_INTEGER freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(Folder().c_str(), &freeBytes, NULL, NULL));
  const uint64_t margin = 512ull << 20;
  if (freeBytes.QuadPart < size + margin)
    GTEST_SKIP() << "not enough disk space for a " << size << "-byte image: " << freeBytes.QuadPart << " bytes free";

  ASSERT_TRUE(Launch("record=off"));
  ConnectOk();
  const std::string path = PathInFolder("disc.iso");
  StartExtraction(c.method, path);
  // How long the image takes to reach the disk once the last bytes are in: from "Writing to disk…"
  // to the finished line (the last checksums, the Redump check and the record included).
  DWORD writingSince = 0;
  WaitFor(
      [&] {
        if (ControlText(kIdProgressText).rfind("Writing to disk", 0) == 0) writingSince = GetTickCount();
        return writingSince != 0 || CurrentMessageBox().hwnd != nullptr;
      },
      1800 * 1000);
  ASSERT_TRUE(WaitFinished(1800 * 1000));
  if (writingSince) printf("%s: writing to disk until finished: %lu ms\n", c.name, GetTickCount() - writingSince);
  std::vector<std::string> log = WithoutFinished(LogLines());
  std::vector<std::string> expected = {kStatusLine[c.method], kPleaseWait};
  std::vector<std::string> dump = DumpLines(c.method, kDiscSums[c.method]);
  expected.insert(expected.end(), dump.begin(), dump.end());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(FileSize(path), (int64_t)size);
  EXPECT_TRUE(ImageHolds(path, c.method, c.packets, c.tail));
  DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Methods, DiscImage, ::testing::ValuesIn(kDiscs),
                         [](const ::testing::TestParamInfo<DiscCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavrel_test
