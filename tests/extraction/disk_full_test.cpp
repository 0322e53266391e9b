// Room on the target drive with the native kavrel, on RAM disks that tests/with-ram-disks.sh
// mounts: an image that cannot fit is refused before the console hears of it, the old image a new
// one replaces counts as room, and a disk that fills up during the transfer is a file error that
// keeps every acknowledged block. A dump to RVZ asks for room for the raw image and the RVZ, and a
// disk that fills up while the RVZ is written keeps the whole disc as an ISO.
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "support.h"

namespace extraction {
namespace {

class ExtractDiskFull : public ::testing::Test {
 protected:
  // The RAM disk's folder, or empty (the test skips) when the script could not mount it.
  static std::string Disk(const char* variable) {
    const char* dir = getenv(variable);
    return dir ? dir : "";
  }
  void SetUp() override { folder_ = TestFolder(); }
  void TearDown() override {
    for (const std::string& path : made_) unlink(path.c_str());
    if (!HasFailure()) RemoveTree(folder_);
  }
  // A path on the disk, removed now and after the test.
  std::string OnDisk(const std::string& disk, const char* name) {
    made_.push_back(disk + "/" + name);
    unlink(made_.back().c_str());
    return made_.back();
  }

  std::string folder_;  // the run's own files: its streams, the simulator's record

 private:
  std::vector<std::string> made_;
};

#define REQUIRE_DISK(var, name) \
  const std::string var = Disk(name); \
  if (var.empty()) GTEST_SKIP() << name << " is not set: tests/with-ram-disks.sh mounts that RAM disk as root"

TEST_F(ExtractDiskFull, AnImageThatCannotFitIsRefusedBeforeTheConsoleHearsOfIt) {
  REQUIRE_DISK(disk, "KAVREL_SMALL_DISK_DIR");  // 64 MiB
  const std::string image = OnDisk(disk, "refused.iso");
  Kavrel run;
  ASSERT_TRUE(run.Start(folder_, {"dump", "--method", "gamecube", image}, ""));
  ASSERT_TRUE(run.WaitEnd(10000));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.BoxLines(), std::vector<std::string>{"kavrel: File Error: Error: Not enough free space on the target "
                                                     "drive: the image needs 1460 MB, the drive has 67 MB free."})
      << run.Describe();
  EXPECT_EQ(run.OutLines(), std::vector<std::string>{kStatusLine[kGameCube]});
  EXPECT_EQ(FileSize(image), -1) << "no file is made";
  SimRecord sim(run.recordPath);
  sim.Update();
  EXPECT_EQ(sim.Texts("CONSOLE"), std::vector<std::string>{}) << "the console is not contacted";
  EXPECT_EQ(sim.BytesSent(), std::vector<std::string>{});
  EXPECT_EQ(sim.Count("ftdi_usb_close"), 1);
}

// The disk has room for the image only once the old image of the same name is truncated.
TEST_F(ExtractDiskFull, TheOldImageANewOneReplacesCountsAsRoom) {
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK_DIR");  // exactly one GameCube image
  const std::string image = OnDisk(disk, "old.iso");
  ASSERT_TRUE(WriteFileOfSize(image, 244141 * 4096));  // whole pages: its size is all the room it takes
  ASSERT_LT(FreeBytes(disk), ImageSize(kExtractMethods[kGameCube]));
  Kavrel run;
  ASSERT_TRUE(run.Start(folder_, {"dump", "--method", "gamecube", "--overwrite", "--quiet", image}, "record=off"));
  ASSERT_TRUE(run.WaitEnd(300000));
  EXPECT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_TRUE(ImageHolds(image, Served(kGameCube), kGameCubePackets, kGameCubeTail));
}

// A Wii disc, on a drive that holds a GameCube image: started as "Gamecube Game", the disc shows it
// is a Wii disc, and the new extraction as "Wii Single Layer" (the Wrong Disc question answered
// Yes, or Auto on its own) is refused as any other, before the console hears its command.
struct RestartCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> boxes;  // before the refusal
  std::vector<std::string> firstRunLines;  // standard output before the second run's
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

const RestartCase kRestartCases[] = {
    {"WrongDiscAnsweredYes", {"--method", "gamecube", "--yes"},
     {"kavrel: Wrong Disc: This is a Wii disc, but \"Gamecube Game\" was chosen. Extract it as \"Wii Single Layer\" now?",
      "kavrel: --yes: Yes"},
     {kStatusLine[kGameCube], kPleaseWait, kDiscLine[kWiiSingle]}},
    {"Auto", {"--method", "auto"}, {},
     {kStatusLine[kGameCube], kPleaseWait, kDiscLine[kWiiSingle], "Auto: a Wii disc; extracting it as \"Wii Single Layer\""}},
};

class ExtractDiskFullRestart : public ExtractDiskFull, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(ExtractDiskFullRestart, WhoseImageCannotFitIsRefused) {
  const RestartCase& c = GetParam();
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK_DIR");
  const std::string image = OnDisk(disk, "wii.iso");
  std::vector<std::string> args = {"dump"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(image);
  Kavrel run;
  ASSERT_TRUE(run.Start(folder_, args, "disc=wii;game_id=RKDE01"));
  ASSERT_TRUE(run.WaitEnd(30000));
  EXPECT_EQ(run.exitCode, 1);
  std::vector<std::string> boxes = c.boxes;
  boxes.push_back("kavrel: File Error: Error: Not enough free space on the target drive: the image needs 4700 MB, the "
                  "drive has 1459 MB free.");
  EXPECT_EQ(run.BoxLines(), boxes) << run.Describe();
  std::vector<std::string> out = c.firstRunLines;
  out.push_back(kStatusLine[kWiiSingle]);
  EXPECT_EQ(run.OutLines(), out);
  EXPECT_EQ(FileSize(image), -1);
  SimRecord sim(run.recordPath);
  sim.Update();
  EXPECT_EQ(sim.Texts("CONSOLE command"), std::vector<std::string>{"CONSOLE command 22"});
  EXPECT_EQ(sim.BytesSent(), (std::vector<std::string>{"22", "aa", "ba"}));
  EXPECT_EQ(sim.Count("ftdi_usb_close"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDiskFullRestart, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

struct FillCase {
  const char* name;
  const char* box;
  uint64_t blocksThatFit;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

const FillCase kFillCases[] = {
    // Room for 16 blocks: block 16 does not fit.
    {"BlockDoesNotFit", "kavrel: File Error: Error: Couldn't write to file", 16},
    // Room for every block but not the tail: the image is not whole and must not be reported as
    // finished.
    {"TailDoesNotFit", "kavrel: File Error: Error: Couldn't write last packet to file", kGameCubePackets},
};

class ExtractDiskFullDuringTransfer : public ExtractDiskFull, public ::testing::WithParamInterface<FillCase> {};

// The disk had room when the extraction started; another program fills it while the console is
// still answering the command.
TEST_P(ExtractDiskFullDuringTransfer, IsAFileErrorAndEveryAcknowledgedBlockIsOnDisk) {
  const FillCase& c = GetParam();
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK_DIR");
  const std::string image = OnDisk(disk, "full.iso");
  const std::string filler = OnDisk(disk, "filler.bin");
  Kavrel run;
  ASSERT_TRUE(run.Start(folder_, {"dump", "--method", "gamecube", image}, "reply_delay_ms=5000"));
  SimRecord sim(run.recordPath);
  ASSERT_TRUE(sim.WaitFor("CONSOLE command", 10000));
  ASSERT_TRUE(WriteFileOfSize(filler, FreeBytes(disk) - c.blocksThatFit * kBlock));
  ASSERT_EQ(FreeBytes(disk), c.blocksThatFit * kBlock);
  sim.Update();
  ASSERT_FALSE(sim.Has("CONSOLE reply")) << "the disk filled too late: raise reply_delay_ms";

  ASSERT_TRUE(run.WaitEnd(300000));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.BoxLines(), std::vector<std::string>{c.box}) << run.Describe();
  sim.Update();
  const std::vector<std::string> sent = sim.BytesSent();
  const uint64_t acked = std::count(sent.begin(), sent.end(), "aa");
  EXPECT_EQ(acked, c.blocksThatFit) << "every block that found room, and none other, is acknowledged";
  // The acknowledged blocks are exact; whatever follows them is what the failed write left.
  EXPECT_TRUE(ImageStartsWith(image, Served(kGameCube), acked));
  EXPECT_EQ(FileSize(disk + "/full-dumpinfo.txt"), -1);
  EXPECT_EQ(sim.Count("ftdi_usb_close"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDiskFullDuringTransfer, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

// A dump to RVZ asks for the raw image and the largest RVZ side by side, and says how much.
TEST_F(ExtractDiskFull, AnRvzDumpAsksForRoomForTheRawImageAndTheRvz) {
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK_DIR");  // room for the raw image alone
  const std::string image = OnDisk(disk, "refused.rvz");
  Kavrel run;
  ASSERT_TRUE(run.Start(folder_, {"dump", "--method", "auto", image}, ""));
  ASSERT_TRUE(run.WaitEnd(10000));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.BoxLines(),
            std::vector<std::string>{"kavrel: File Error: Error: Not enough free space on the target drive: a dump to RVZ "
                                     "needs 2944 MB at its largest (the raw image and the RVZ made from it, side by "
                                     "side), the drive has 1459 MB free."})
      << run.Describe();
  EXPECT_EQ(FileSize(image), -1);
  EXPECT_EQ(FileSize(image + ".part.iso"), -1) << "no file is made";
}

// The disk fills up while the RVZ is written: the whole disc stays, as disc.iso, with its record,
// and the log, the box and the record say so.
TEST_F(ExtractDiskFull, WhileTheRvzIsWrittenTheWholeDiscIsKeptAsIso) {
  REQUIRE_DISK(disk, "KAVREL_RVZ_DISK_DIR");  // exactly the room the dump asks for
  const std::string image = OnDisk(disk, "full.rvz");
  const std::string iso = OnDisk(disk, "full.iso"), record = OnDisk(disk, "full-dumpinfo.txt");
  const std::string filler = OnDisk(disk, "filler.bin");
  Kavrel run;
  ASSERT_TRUE(run.Start(folder_, {"dump", "--method", "auto", image}, "record=off"));
  // Once the whole disc is in, another program takes all but 4 MiB.
  for (int waited = 0; waited < 240000 && FileSize(image + ".part.iso") < (int64_t)ImageSize(kExtractMethods[0]);
       waited += 1)
    usleep(1000);
  run.Signal(SIGSTOP);
  ASSERT_TRUE(WriteFileOfSize(filler, FreeBytes(disk) - (4u << 20)));
  run.Signal(SIGCONT);

  ASSERT_TRUE(run.WaitEnd(120000));
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> boxes = run.BoxLines();
  ASSERT_EQ(boxes.size(), 1u) << run.Describe();
  printf("%s\n", boxes[0].c_str());  // the step and the system's word on it
  EXPECT_EQ(boxes[0].rfind("kavrel: File Error: Error: Couldn't write the RVZ image (", 0), 0u) << boxes[0];
  const std::string kept = "). The whole disc is saved as an ISO image: full.iso";
  EXPECT_EQ(boxes[0].substr(boxes[0].size() - std::min(boxes[0].size(), kept.size())), kept);
  const char kSaid[] = "The RVZ image could not be written: the whole disc is saved as an ISO image, full.iso";
  ASSERT_FALSE(run.OutLines().empty());
  EXPECT_EQ(run.OutLines().back(), kSaid);
  EXPECT_TRUE(ImageHolds(iso, Served(kGameCube), kGameCubePackets, kGameCubeTail));
  EXPECT_EQ(FileSize(image), -1);
  EXPECT_EQ(FileSize(image + ".part"), -1);
  EXPECT_EQ(FileSize(image + ".part.iso"), -1);
  const std::vector<std::string> lines = FileLines(record);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Image: full.iso"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), kSaid), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Format: ISO"), lines.end());
}

}  // namespace
}  // namespace extraction
