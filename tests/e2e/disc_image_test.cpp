// Whole discs, as the console serves them: every method's complete image, compared byte for byte
// with the simulated console's content. Each disc is extracted with "Auto", which starts with the
// GameCube command and restarts into the same file with the method the disc shows: at block 0 (a
// Wii disc, and its layer count when a DAT lists it) or at the partition table (a dual-layer disc
// no DAT lists). The restart gives the whole right image and its record. The dual-layer images
// (8.5 GB) prove that writes past 4 GiB work; they need the disk space and are skipped, with the
// reason, without it.
#include "extraction.h"

#include <algorithm>

namespace kavrel_test {
namespace {

const char kAutoWii[] = "Auto: a Wii disc; extracting it as \"Wii Single Layer\"";

struct DiscCase {
  const char* name;
  int method;  // the method that fits the disc
  uint64_t packets;
  uint32_t tail;
  // The simulator's disc. A Wii disc carries its own game code whatever command reads it.
  const char* disc;
  bool listed;  // a Wii DAT beside the program lists the disc at the dual-layer size
  std::vector<std::string> autoLines;  // below the disc's line
  std::vector<std::string> heard;      // the console's commands and stops, before the tail
};
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

const DiscCase kDiscs[] = {
    {"GameCube", kGameCube, 23762, 40960, "disc=gamecube", false,
     {"Auto: a GameCube disc; extracting it as \"Gamecube Game\""},
     {"CONSOLE command 22"}},
    {"WiiSingleLayer", kWiiSingle, 76497, 4096, "disc=wii;game_id=RKDE01", false, {kAutoWii},
     {"CONSOLE command 22", "CONSOLE stop at 1", "CONSOLE command 63"}},
    {"WiiDualLayerListed", kWiiDual, 138528, 0, "disc=wii;game_id=RKDE01;wii_layout=dual", true,
     {"Auto: a dual-layer Wii disc, as its Redump entry says; extracting it as \"Wii Dual Layer\""},
     {"CONSOLE command 22", "CONSOLE stop at 1", "CONSOLE command 40"}},
    // The layer count shows once the partition table and the game partition's header have passed.
    {"WiiDualLayer", kWiiDual, 138528, 0, "disc=wii;game_id=RKDE01;wii_layout=dual", false,
     {kAutoWii, "Auto: the partition table shows a dual-layer disc; extracting it as \"Wii Dual Layer\"",
      kWindowDualLayerHint},
     {"CONSOLE command 22", "CONSOLE stop at 1", "CONSOLE command 63", "CONSOLE stop at 4233", "CONSOLE command 40"}},
};

const char* const kMethodLabel[3] = {"Gamecube Game", "Wii Single Layer", "Wii Dual Layer"};
const char kListedEntry[] = "Redump entry: Kavrel Test Disc (USA)";
const char kVerified[] = "Redump: verified \u00B7 Kavrel Test Disc (USA)";

class DiscImage : public ExtractionTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(DiscImage, CompleteAndExactWithAuto) {
  const DiscCase& c = GetParam();
  const uint64_t size = c.packets * kBlock + c.tail;
  ULARGE_INTEGER freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(Folder().c_str(), &freeBytes, NULL, NULL));
  const uint64_t margin = 512ull << 20;
  if (freeBytes.QuadPart < size + margin)
    GTEST_SKIP() << "not enough disk space for a " << size << "-byte image: " << freeBytes.QuadPart << " bytes free";

  ASSERT_TRUE(Launch(std::string("record=off;") + c.disc, c.listed ? Layout::InTestFolder : Layout::BesideSimulator));
  if (c.listed) {
    const std::string game =
        Game("Kavrel Test Disc (USA)", Rom("8511160320", kDiscSums[kWiiDual]), "RVL-RKDE-USA");
    ASSERT_TRUE(WriteText(PathInFolder("Wii.dat"), Dat(game, "Nintendo - Wii")));
  }
  ConnectOk();
  const std::string path = PathInFolder("disc.iso");
  StartExtraction(kAuto, path);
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
  EXPECT_EQ(MethodSelection(), kAuto) << "the next disc goes the same way";
  // The log of the last run alone: its method's line, and what Auto found below the disc's line.
  std::vector<std::string> log = WithoutFinished(LogLines());
  std::vector<std::string> expected = {kStatusLine[c.method], kPleaseWait};
  std::vector<std::string> dump =
      c.listed ? DumpLines(c.method, kDiscSums[c.method], kVerified, kListedEntry) : DumpLines(c.method, kDiscSums[c.method], kWindowNoDatLine);
  dump.insert(dump.begin() + 1, c.autoLines.begin(), c.autoLines.end());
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
  EXPECT_EQ(record[12], c.listed ? kVerified : kWindowNoDatLine);

  // The console: each command, each stop, and the whole disc at the last command.
  std::vector<std::string> console = RecordTexts("CONSOLE ");
  console.erase(std::remove(console.begin(), console.end(), "CONSOLE reply aa"), console.end());
  std::vector<std::string> heard = c.heard;
  if (c.tail) heard.push_back("CONSOLE tail " + std::to_string(c.tail));
  heard.push_back("CONSOLE done");
  EXPECT_EQ(console, heard);
  std::vector<std::string> sent;
  for (const std::string& line : c.heard)
    sent.push_back(line.rfind("CONSOLE command ", 0) == 0 ? line.substr(strlen("CONSOLE command ")) : "ba");
  EXPECT_EQ(BytesSent(), sent);
  // When each came, for the reader of the test's output.
  for (const RecordLine& line : Record())
    if (line.text.rfind("CONSOLE command", 0) == 0 || line.text.rfind("CONSOLE stop", 0) == 0 ||
        line.text == "CONSOLE done" || line.text.rfind("CONSOLE tail", 0) == 0)
      printf("  %10s ms  %s\n", line.time.c_str(), line.text.c_str());
  printf("  log:\n");
  for (const std::string& line : log) printf("    %s\n", line.c_str());
  printf("  record:\n");
  for (const std::string& line : record) printf("    %s\n", line.c_str());
  DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Methods, DiscImage, ::testing::ValuesIn(kDiscs),
                         [](const ::testing::TestParamInfo<DiscCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavrel_test
