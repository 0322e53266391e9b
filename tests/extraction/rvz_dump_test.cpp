// A dump saved as RVZ with the native kavrel (`kavrel dump disc.rvz`): the disc is received into
// the raw image beside the target (disc.rvz.part.iso), made an RVZ at the end and the raw image
// removed. What each end leaves on the disk: a finished dump only the RVZ and its record; a stop or
// a kill during the transfer the raw image with exactly the acknowledged blocks; a stop or a failure
// while the RVZ is written the whole disc as disc.iso; a kill then the whole raw image. A Wii disc
// goes to disc.iso, which is said once.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <filesystem>

#include "support.h"

namespace extraction {
namespace {

const char kAutoGameCube[] = "Auto: a GameCube disc; extracting it as \"Gamecube Game\"";
const char kAutoWii[] = "Auto: a Wii disc; extracting it as \"Wii Single Layer\"";
const char kWiiAsIso[] =
    "Wii disc: saved as an ISO image, disc.iso (this version writes RVZ images of GameCube discs only)";
const char kWritingRvz[] = "Writing the RVZ image\u2026";
const char kDolphinTool[] = "/usr/games/dolphin-tool";

// The names in a folder, but the run's own streams, the simulator's record and the data folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string n = entry.path().filename();
    if (n != "stdout.txt" && n != "stderr.txt" && n != "sim-record.txt" && n != "data") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The disc's CRC32 and SHA-1 as Dolphin's verifier reads them from an image ("CRC32: …", "SHA1: …").
std::vector<std::string> DolphinSums(const std::string& image) {
  std::vector<std::string> sums;
  FILE* tool = popen((std::string(kDolphinTool) + " verify -i '" + image + "' 2>&1").c_str(), "r");
  char line[1024];
  while (tool && fgets(line, sizeof line, tool)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.rfind("CRC32: ", 0) == 0 || l.rfind("SHA1: ", 0) == 0) sums.push_back(l);
  }
  if (tool) pclose(tool);
  return sums;
}

class RvzDump : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestFolder();
    target_ = folder_ + "/disc.rvz";
    partial_ = folder_ + "/disc.rvz.part.iso";
    iso_ = folder_ + "/disc.iso";
    record_ = folder_ + "/disc-dumpinfo.txt";
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder_);
  }
  void Start(const std::string& config, const std::string& method = "gamecube") {
    ASSERT_TRUE(run_.Start(folder_, {"dump", "--method", method, target_}, config));
  }
  // Stops the process (SIGSTOP) as soon as the RVZ is on its way (its unfinished file is there);
  // false when it ended first.
  bool PauseWhileTheRvzIsWritten(int ms) {
    for (int waited = 0; waited < ms * 2; waited++) {
      if (FileSize(target_ + ".part") >= 0) {
        run_.Signal(SIGSTOP);
        return true;
      }
      if (!run_.Running()) return false;
      usleep(500);
    }
    return false;
  }
  // The record's lines from "Image:" to "File size:".
  std::vector<std::string> RecordImageLines() {
    std::vector<std::string> lines = FileLines(record_), image;
    auto from = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Image: ", 0) == 0; });
    for (auto l = from; l != lines.end(); ++l) {
      image.push_back(*l);
      if (l->rfind("File size: ", 0) == 0) break;
    }
    return image;
  }

  std::string folder_, target_, partial_, iso_, record_;
  Kavrel run_;
};

// The whole way by Auto: the lines of an ISO dump, an RVZ of the disc and its record, nothing else;
// Dolphin reads the RVZ to the disc's checksums.
TEST_F(RvzDump, GameCubeByAutoIsSavedAsRvz) {
  Start("record=off", "auto");
  double writingSince = -1, waited = 0;
  while (!run_.WaitEnd(50) && waited < 600) {
    waited += 0.05;
    if (writingSince < 0 && !run_.ErrLines().empty() && run_.ErrLines().back() == "Writing to disk\u2026")
      writingSince = waited;
  }
  ASSERT_FALSE(run_.Running());
  if (writingSince >= 0) printf("from the last packet to the end: %.1f s\n", waited - writingSince);
  ASSERT_EQ(run_.exitCode, 0) << run_.Describe();
  EXPECT_EQ(run_.BoxLines(), std::vector<std::string>{}) << run_.Describe();
  std::vector<std::string> expected = {kStatusLine[kGameCube], kPleaseWait};
  std::vector<std::string> dump = DumpLines(kGameCube, kDiscSums[kGameCube], kConsoleNoDatLine);
  dump.insert(dump.begin() + 1, kAutoGameCube);
  expected.insert(expected.end(), dump.begin(), dump.end());
  expected.push_back(kFinished);
  EXPECT_EQ(run_.OutLines(), expected);

  EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"disc-dumpinfo.txt", "disc.rvz"}));
  const int64_t rvzBytes = FileSize(target_);
  EXPECT_EQ(RecordImageLines(), (std::vector<std::string>{"Image: disc.rvz", "Size: 1459978240 bytes",
                                                          "Format: RVZ (Zstandard level 5, 128 KiB chunks)",
                                                          "File size: " + std::to_string(rvzBytes) + " bytes"}));
  const std::vector<std::string> record = FileLines(record_);
  for (const std::string& sum : {"CRC32: " + kDiscSums[kGameCube].crc32, "MD5: " + kDiscSums[kGameCube].md5,
                                 "SHA-1: " + kDiscSums[kGameCube].sha1})
    EXPECT_NE(std::find(record.begin(), record.end(), sum), record.end()) << sum;
  printf("the RVZ: %lld bytes (%.1f %% of the disc)\n", (long long)rvzBytes, rvzBytes * 100.0 / 1459978240);
  EXPECT_TRUE(DiscImageHolds(target_, Served(kGameCube), ImageSize(kExtractMethods[kGameCube])));

  if (access(kDolphinTool, X_OK) != 0) {
    printf("skipped: Dolphin's verification (%s is not installed)\n", kDolphinTool);
    return;
  }
  EXPECT_EQ(DolphinSums(target_), (std::vector<std::string>{"CRC32: " + kDiscSums[kGameCube].crc32,
                                                            "SHA1: " + kDiscSums[kGameCube].sha1}));
}

// A stop or a kill during the transfer leaves what a dump to an ISO leaves, under the partial name.
struct TransferEndCase {
  const char* name;
  int signal;
};
void PrintTo(const TransferEndCase& c, std::ostream* os) { *os << c.name; }

class RvzDumpTransferEnd : public RvzDump, public ::testing::WithParamInterface<TransferEndCase> {};

TEST_P(RvzDumpTransferEnd, LeavesTheAcknowledgedBlocksInThePartialImage) {
  Start("stall=7");
  ASSERT_NE(WaitForOutputLine(run_, "Resending Packet 7", 10000), "") << run_.Describe();
  run_.Signal(GetParam().signal);
  ASSERT_TRUE(run_.WaitEnd(5000));
  if (GetParam().signal == SIGKILL)
    EXPECT_EQ(run_.termSignal, SIGKILL);
  else
    EXPECT_EQ(run_.BoxLines(), std::vector<std::string>{kStopped}) << run_.Describe();
  EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"disc.rvz.part.iso"});
  EXPECT_TRUE(ImageHolds(partial_, Served(kGameCube), 7, 0));
}

INSTANTIATE_TEST_SUITE_P(Signals, RvzDumpTransferEnd,
                         ::testing::Values(TransferEndCase{"Stop", SIGINT}, TransferEndCase{"Kill", SIGKILL}),
                         [](const ::testing::TestParamInfo<TransferEndCase>& i) { return std::string(i.param.name); });

// While the RVZ is written: a stop keeps the whole disc as disc.iso, with its record, and says so;
// a kill leaves the whole raw image under its partial name, and no RVZ.
TEST_F(RvzDump, StopWhileTheRvzIsWrittenKeepsTheWholeDiscAsIso) {
  Start("record=off");
  ASSERT_TRUE(PauseWhileTheRvzIsWritten(120000)) << run_.Describe();
  const std::vector<std::string> err = run_.ErrLines();
  EXPECT_NE(std::find(err.begin(), err.end(), kWritingRvz), err.end()) << "the line that says what goes on";
  run_.Signal(SIGINT);
  run_.Signal(SIGCONT);
  ASSERT_TRUE(run_.WaitEnd(30000));
  EXPECT_EQ(run_.exitCode, 1);
  EXPECT_EQ(run_.BoxLines(), std::vector<std::string>{"kavrel: DVD Stopped: DVD Extract operation stopped before the RVZ "
                                                      "image was whole. The whole disc is saved as an ISO image: disc.iso"})
      << run_.Describe();
  const char kSaid[] = "Stopped before the RVZ image was whole: the whole disc is saved as an ISO image, disc.iso";
  const std::vector<std::string> out = run_.OutLines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), kSaid);
  EXPECT_EQ(std::count(out.begin(), out.end(), kFinished), 0);
  EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"disc-dumpinfo.txt", "disc.iso"}));
  EXPECT_TRUE(ImageHolds(iso_, Served(kGameCube), kGameCubePackets, kGameCubeTail));
  EXPECT_EQ(RecordImageLines(), (std::vector<std::string>{"Image: disc.iso", kSaid, "Size: 1459978240 bytes",
                                                          "Format: ISO", "File size: 1459978240 bytes"}));
}

TEST_F(RvzDump, KillWhileTheRvzIsWrittenLeavesTheWholeRawImage) {
  Start("record=off");
  ASSERT_TRUE(PauseWhileTheRvzIsWritten(120000)) << run_.Describe();
  run_.Signal(SIGKILL);
  ASSERT_TRUE(run_.WaitEnd(5000));
  EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"disc.rvz.part", "disc.rvz.part.iso"}))
      << "the whole raw image, and the RVZ's own unfinished file: never a file named .rvz";
  EXPECT_TRUE(ImageHolds(partial_, Served(kGameCube), kGameCubePackets, kGameCubeTail));
}

// A Wii disc found by Auto goes to disc.iso: said once on standard output, once on standard error
// and in the record, before the transfer goes on. (The image's bytes are those of any Wii dump by
// Auto: extraction.discs compares them.)
TEST_F(RvzDump, WiiDiscByAutoIsSavedAsIsoAndSaidOnce) {
  Start("disc=wii;game_id=RKDE01;record=off", "auto");
  ASSERT_TRUE(run_.WaitEnd(600000));
  ASSERT_EQ(run_.exitCode, 0) << run_.Describe();
  std::vector<std::string> expected = {kStatusLine[kGameCube], kPleaseWait, kDiscLine[kWiiSingle], kAutoWii,
                                       kStatusLine[kWiiSingle], kPleaseWait, kWiiAsIso};
  std::vector<std::string> dump = DumpLines(kWiiSingle, kDiscSums[kWiiSingle], kConsoleNoDatLine);
  dump.insert(dump.begin() + 1, kAutoWii);
  expected.insert(expected.end(), dump.begin(), dump.end());
  expected.push_back(kFinished);
  EXPECT_EQ(run_.OutLines(), expected);
  EXPECT_EQ(run_.BoxLines(), std::vector<std::string>{std::string("kavrel: ") + kWiiAsIso});
  EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"disc-dumpinfo.txt", "disc.iso"}));
  EXPECT_EQ(FileSize(iso_), (int64_t)ImageSize(kExtractMethods[kWiiSingle]));
  EXPECT_EQ(RecordImageLines(), (std::vector<std::string>{"Image: disc.iso", kWiiAsIso, "Size: 4699979776 bytes",
                                                          "Format: ISO", "File size: 4699979776 bytes"}));
}


// An ISO of the user's own beside the RVZ is never replaced: a Wii disc is refused before its
// transfer, and a stop while the RVZ is written keeps the raw image under its partial name.
class RvzDumpBesideUsersIso : public RvzDump {
 protected:
  void SetUp() override {
    RvzDump::SetUp();
    std::ofstream(iso_, std::ios::binary) << kUsersIso;
  }
  bool IsoIsTheUsers() {
    std::ifstream file(iso_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes == kUsersIso;
  }
  static constexpr const char* kUsersIso = "the user's own image";
};

TEST_F(RvzDumpBesideUsersIso, WiiDiscIsRefused) {
  Start("disc=wii;game_id=RKDE01;record=off", "auto");
  ASSERT_TRUE(run_.WaitEnd(60000));
  EXPECT_EQ(run_.exitCode, 1);
  EXPECT_EQ(run_.BoxLines(),
            std::vector<std::string>{"kavrel: File Error: Error: this is a Wii disc, which is saved as an ISO image "
                                     "beside the RVZ image, but disc.iso exists there. Move or rename it, then "
                                     "extract the disc again."})
      << run_.Describe();
  EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"disc.iso"});
  EXPECT_TRUE(IsoIsTheUsers());
}

TEST_F(RvzDumpBesideUsersIso, StopWhileTheRvzIsWrittenKeepsThePartialImage) {
  Start("record=off");
  ASSERT_TRUE(PauseWhileTheRvzIsWritten(120000)) << run_.Describe();
  run_.Signal(SIGINT);
  run_.Signal(SIGCONT);
  ASSERT_TRUE(run_.WaitEnd(30000));
  EXPECT_EQ(run_.exitCode, 1);
  const std::vector<std::string> box = run_.BoxLines();
  ASSERT_EQ(box.size(), 1u) << run_.Describe();
  EXPECT_NE(box[0].find("disc.rvz.part.iso"), std::string::npos) << box[0];
  EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"disc.iso", "disc.rvz.part-dumpinfo.txt", "disc.rvz.part.iso"}))
      << "the record lies beside the image it describes";
  EXPECT_TRUE(IsoIsTheUsers());
  EXPECT_TRUE(ImageHolds(partial_, Served(kGameCube), kGameCubePackets, kGameCubeTail));
}

}  // namespace
}  // namespace extraction
