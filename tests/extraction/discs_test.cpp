// Whole discs by Auto with the native kavrel: every method's complete image, compared byte for byte
// with what the simulated console served, and its checksums with those md5sum, sha1sum and zlib
// give for that content.
// `kavrel dump --method auto` starts with the GameCube command and restarts into the same file
// with the method the disc shows: at block 0 (a Wii disc, and its layer count when a DAT lists it)
// or at the partition table (a dual-layer disc no DAT lists). The dual-layer images (8.5 GB) also
// prove that writes past 4 GiB work; they need the disk space and are skipped, with the reason,
// without it.
#include <algorithm>
#include <cstdio>

#include "support.h"

namespace extraction {
namespace {

const char kAutoGameCube[] = "Auto: a GameCube disc; extracting it as \"Gamecube Game\"";
const char kAutoWii[] = "Auto: a Wii disc; extracting it as \"Wii Single Layer\"";
const char kAutoListed[] = "Auto: a dual-layer Wii disc, as its Redump entry says; extracting it as \"Wii Dual Layer\"";
const char kAutoTable[] = "Auto: the partition table shows a dual-layer disc; extracting it as \"Wii Dual Layer\"";
const char kListedEntry[] = "Redump entry: Kavrel Test Disc (USA)";
const char kVerified[] = "Redump: verified \u00B7 Kavrel Test Disc (USA)";

struct DiscCase {
  const char* name;
  int method;  // the method that fits the disc
  const char* config;
  bool listed;  // a Wii DAT in the user's DAT folder lists the disc at the dual-layer size
  // Standard output: each run's lines as they came, the console cannot take lines back. The
  // last run's lines end with the dump's (DumpLines) and "Finished".
  std::vector<std::string> earlierRuns;
  std::vector<std::string> lastRunAuto;  // Auto's lines below the disc's line in the last run
  std::vector<std::string> heard;        // the console's commands and stops, before the tail
};
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

const DiscCase kDiscs[] = {
    {"GameCube", kGameCube, "disc=gamecube", false, {}, {kAutoGameCube}, {"CONSOLE command 22"}},
    {"WiiSingleLayer", kWiiSingle, "disc=wii;game_id=RKDE01", false,
     {kStatusLine[kGameCube], kPleaseWait, kDiscLine[kWiiSingle], kAutoWii},
     {kAutoWii},
     {"CONSOLE command 22", "CONSOLE stop at 1", "CONSOLE command 63"}},
    {"WiiDualLayerListed", kWiiDual, "disc=wii;game_id=RKDE01;wii_layout=dual", true,
     {kStatusLine[kGameCube], kPleaseWait, kDiscLine[kWiiDual], kAutoListed},
     {kAutoListed},
     {"CONSOLE command 22", "CONSOLE stop at 1", "CONSOLE command 40"}},
    // The layer count shows once the partition table and the game partition's header have passed.
    {"WiiDualLayer", kWiiDual, "disc=wii;game_id=RKDE01;wii_layout=dual", false,
     {kStatusLine[kGameCube], kPleaseWait, kDiscLine[kWiiDual], kAutoWii, kStatusLine[kWiiSingle], kPleaseWait,
      kDiscLine[kWiiDual], kAutoWii, kAutoTable, kConsoleDualLayerHint},
     {kAutoWii, kAutoTable, kConsoleDualLayerHint},
     {"CONSOLE command 22", "CONSOLE stop at 1", "CONSOLE command 63", "CONSOLE stop at 4233", "CONSOLE command 40"}},
};

const char* const kMethodLabel[3] = {"Gamecube Game", "Wii Single Layer", "Wii Dual Layer"};

class DiscImage : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscImage, CompleteAndExactByAuto) {
  const DiscCase& c = GetParam();
  const ExtractMethod& m = kExtractMethods[c.method];
  const uint64_t size = ImageSize(m);
  const std::string folder = TestFolder();
  const uint64_t margin = 512ull << 20;
  if (FreeBytes(folder) < size + margin) {
    GTEST_SKIP() << "not enough disk space for a " << size << "-byte image in " << folder << ": "
                 << FreeBytes(folder) << " bytes free";
  }
  if (c.listed) {
    ASSERT_TRUE(WriteText(folder + "/data/kavrel/Wii.dat",
                          Dat("Nintendo - Wii", "Kavrel Test Disc (USA)", "RVL-RKDE-USA", size, kDiscSums[c.method])));
  }

  const std::string config = std::string("record=off;") + c.config;
  const std::string image = folder + "/disc.iso";
  Kavrel run;
  ASSERT_TRUE(run.Start(folder, {"dump", "--method", "auto", image}, config));
  // How long the image takes to reach the disk once the last bytes are in: from "Writing to
  // disk…" to the end (the last checksums, the Redump check and the record included).
  double writingSince = -1, waited = 0;
  while (!run.WaitEnd(100) && waited < 1800) {
    waited += 0.1;
    if (writingSince < 0 && !run.ErrLines().empty() && run.ErrLines().back() == "Writing to disk\u2026")
      writingSince = waited;
  }
  ASSERT_FALSE(run.Running()) << "no end within 30 minutes";
  if (writingSince >= 0) printf("%s: writing to disk until the end: %.1f s\n", c.name, waited - writingSince);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(run.BoxLines(), std::vector<std::string>{}) << run.Describe();

  std::vector<std::string> expected = c.earlierRuns;
  std::vector<std::string> dump =
      c.listed ? DumpLines(c.method, kDiscSums[c.method], kVerified, kListedEntry) : DumpLines(c.method, kDiscSums[c.method], kConsoleNoDatLine);
  dump.insert(dump.begin() + 1, c.lastRunAuto.begin(), c.lastRunAuto.end());
  expected.push_back(kStatusLine[c.method]);
  expected.push_back(kPleaseWait);
  expected.insert(expected.end(), dump.begin(), dump.end());
  expected.push_back(kFinished);
  EXPECT_EQ(run.OutLines(), expected);

  // The image, byte for byte: the disc whose checksums md5sum, sha1sum and zlib gave (kDiscSums),
  // which the lines above and the record must show.
  EXPECT_TRUE(ImageHolds(image, Served(c.method, c.config), m.fullPackets, m.tailSize));
  const ImageSums& sums = kDiscSums[c.method];

  const std::vector<std::string> record = FileLines(folder + "/disc-dumpinfo.txt");
  ASSERT_EQ(record.size(), 13u) << "no record, or not the whole record";
  EXPECT_EQ(record[2], std::string("Method: ") + kMethodLabel[c.method]);
  EXPECT_EQ(record[3], kDiscLine[c.method]);
  EXPECT_EQ(record[4], "Image: disc.iso");
  EXPECT_EQ(record[5], "Size: " + std::to_string(size) + " bytes");
  EXPECT_EQ(record[6], "CRC32: " + sums.crc32);
  EXPECT_EQ(record[7], "MD5: " + sums.md5);
  EXPECT_EQ(record[8], "SHA-1: " + sums.sha1);
  EXPECT_EQ(record[12], c.listed ? kVerified : kConsoleNoDatLine);

  // The console: each command, each stop, and the whole disc at the last command; the adapter
  // closed once.
  SimRecord sim(run.recordPath);
  sim.Update();
  std::vector<std::string> console = sim.Texts("CONSOLE ");
  console.erase(std::remove(console.begin(), console.end(), "CONSOLE reply aa"), console.end());
  std::vector<std::string> heard = c.heard;
  if (m.tailSize) heard.push_back("CONSOLE tail " + std::to_string(m.tailSize));
  heard.push_back("CONSOLE done");
  EXPECT_EQ(console, heard);
  std::vector<std::string> sent;
  for (const std::string& line : c.heard)
    sent.push_back(line.rfind("CONSOLE command ", 0) == 0 ? line.substr(strlen("CONSOLE command ")) : "ba");
  EXPECT_EQ(sim.BytesSent(), sent);
  EXPECT_EQ(sim.Texts("ftdi_usb_close"), std::vector<std::string>{"ftdi_usb_close -> 0"});
  EXPECT_EQ(sim.Texts("VIOLATION"), std::vector<std::string>{});
  printf("%s: %.1f s\n", c.name, run.seconds);
  RemoveTree(HasFailure() ? image : folder);  // a failed run's streams and record stay
}

INSTANTIATE_TEST_SUITE_P(Methods, DiscImage, ::testing::ValuesIn(kDiscs),
                         [](const ::testing::TestParamInfo<DiscCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace extraction
