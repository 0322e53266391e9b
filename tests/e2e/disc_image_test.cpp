// Whole discs, as the console serves them: every method's complete image, compared byte for byte
// with the simulated console's content. Each disc is first extracted with a method that does not
// fit it and reaches its image through the "Wrong Disc" question, answered Yes: the restart into the
// same file gives the whole right image and its record. The dual-layer image (8.5 GB) proves that
// writes past 4 GiB work; it needs the disk space and is skipped, with the reason, without it.
#include "extraction.h"

#include <algorithm>

namespace kavrel_test {
namespace {

struct DiscCase {
  const char* name;
  int method;  // the method that fits the disc
  uint64_t packets;
  uint32_t tail;
  const char* disc;   // the simulator's disc
  int firstChoice;    // the method chosen first, which the disc is refused for
  const char* question;
  const char* stopAt;  // where the console heard the stop
};
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

const DiscCase kDiscs[] = {
    {"GameCube", kGameCube, 23762, 40960, "disc=gamecube", kWiiSingle,
     "This is a GameCube disc, but \"Wii Single Layer\" was chosen. Extract it as \"Gamecube Game\" now?",
     "CONSOLE stop at 1"},
    {"WiiSingleLayer", kWiiSingle, 76497, 4096, "disc=wii", kGameCube,
     "This is a Wii disc, but \"Gamecube Game\" was chosen. Extract it as \"Wii Single Layer\" now?",
     "CONSOLE stop at 1"},
    // The layer count shows once the partition table and the game partition's header have passed.
    {"WiiDualLayer", kWiiDual, 138528, 0, "wii_layout=dual", kWiiSingle,
     "This is a dual-layer Wii disc, but \"Wii Single Layer\" was chosen. Extract it as \"Wii Dual Layer\" now?",
     "CONSOLE stop at 4233"},
};

uint64_t ImageBytes(int method) {
  for (const DiscCase& c : kDiscs)
    if (c.method == method) return c.packets * kBlock + c.tail;
  return 0;
}

const char* const kMethodLabel[3] = {"Gamecube Game", "Wii Single Layer", "Wii Dual Layer"};

class DiscImage : public ExtractionTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(DiscImage, CompleteAndExactAfterTheWrongDiscQuestion) {
  const DiscCase& c = GetParam();
  const uint64_t size = ImageBytes(c.method);
  // The first choice's image must fit as well, or it is refused before the console hears of it.
  const uint64_t room = std::max(size, ImageBytes(c.firstChoice));
  ULARGE_INTEGER freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(Folder().c_str(), &freeBytes, NULL, NULL));
  const uint64_t margin = 512ull << 20;
  if (freeBytes.QuadPart < room + margin)
    GTEST_SKIP() << "not enough disk space for a " << room << "-byte image: " << freeBytes.QuadPart << " bytes free";

  ASSERT_TRUE(Launch(std::string("record=off;") + c.disc));
  ConnectOk();
  const std::string path = PathInFolder("disc.iso");
  StartExtraction(c.firstChoice, path);
  ExpectBoxAndDismiss(c.question, "Wrong Disc", IconKind::Error, nullptr, 120000, IDYES);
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
  EXPECT_EQ(MethodSelection(), c.method);
  // The log of the new extraction alone.
  std::vector<std::string> log = WithoutFinished(LogLines());
  std::vector<std::string> expected = {kStatusLine[c.method], kPleaseWait};
  std::vector<std::string> dump = DumpLines(c.method, kDiscSums[c.method]);
  expected.insert(expected.end(), dump.begin(), dump.end());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(FileSize(path), (int64_t)size);
  EXPECT_TRUE(ImageHolds(path, c.method, c.packets, c.tail));

  std::vector<std::string> record = FileLines(PathInFolder("disc-dumpinfo.txt"));
  ASSERT_EQ(record.size(), 13u) << "no record, or not the whole record";
  EXPECT_EQ(record[2], std::string("Method: ") + kMethodLabel[c.method]);
  EXPECT_EQ(record[3], kDiscLine[c.method]);
  EXPECT_EQ(record[5], "Size: " + std::to_string(size) + " bytes");
  EXPECT_EQ(record[6], "CRC32: " + kDiscSums[c.method].crc32);
  EXPECT_EQ(record[7], "MD5: " + kDiscSums[c.method].md5);
  EXPECT_EQ(record[8], "SHA-1: " + kDiscSums[c.method].sha1);

  // The console: the first command, the stop, the right command, and the whole disc.
  char first[3], right[3];
  snprintf(first, sizeof first, "%02x", CommandByte(c.firstChoice));
  snprintf(right, sizeof right, "%02x", CommandByte(c.method));
  std::vector<std::string> console = RecordTexts("CONSOLE ");
  console.erase(std::remove(console.begin(), console.end(), "CONSOLE reply aa"), console.end());
  std::vector<std::string> heard = {std::string("CONSOLE command ") + first, c.stopAt,
                                    std::string("CONSOLE command ") + right};
  if (c.tail) heard.push_back("CONSOLE tail " + std::to_string(c.tail));
  heard.push_back("CONSOLE done");
  EXPECT_EQ(console, heard);
  EXPECT_EQ(BytesSent(), (std::vector<std::string>{first, "ba", right}));
  for (const std::string& line : RestartCalls()) printf("  %s\n", line.c_str());
  DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Methods, DiscImage, ::testing::ValuesIn(kDiscs),
                         [](const ::testing::TestParamInfo<DiscCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavrel_test
