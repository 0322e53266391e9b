// Room on the target drive, on RAM disks that the test script mounts (tests/with-ram-disks.sh):
// an image that cannot fit is refused before the console hears of it, the old image a new one
// replaces counts as room, and a disk that fills up during the transfer is a file error that
// keeps every acknowledged block.
#include <algorithm>

#include "extraction.h"

namespace kavrel_test {
namespace {

// The folder of a RAM disk, or null (the test skips) when the script could not mount it.
const char* Disk(const char* variable) { return getenv(variable); }

class ExtractDiskFull : public ExtractionTest {
 protected:
  void TearDown() override {
    ExtractionTest::TearDown();
    for (const std::string& path : made_) DeleteFileA(path.c_str());
  }
  // A path on the disk, deleted now and after the test.
  std::string OnDisk(const char* disk, const char* name) {
    made_.push_back(std::string(disk) + "\\" + name);
    DeleteFileA(made_.back().c_str());
    return made_.back();
  }

 private:
  std::vector<std::string> made_;
};

#define REQUIRE_DISK(var, name)                                                                        \
  const char* var = Disk(name);                                                                        \
  if (!var) GTEST_SKIP() << name << " is not set: the test script mounts that RAM disk as root"

TEST_F(ExtractDiskFull, AnImageThatCannotFitIsRefusedBeforeTheConsoleHearsOfIt) {
  REQUIRE_DISK(disk, "KAVREL_SMALL_DISK");  // 64 MiB
  const std::string path = OnDisk(disk, "refused.iso");
  ASSERT_TRUE(Launch());
  ConnectOk();
  StartExtraction(kGameCube, path);
  ExpectBoxAndDismiss(
      "Error: Not enough free space on the target drive: the image needs 1460 MB, the drive has 67 MB free.",
      "File Error", IconKind::Error, nullptr);
  EXPECT_EQ(FileSize(path), -1) << "no file is created";
  EXPECT_EQ(LogLines(), std::vector<std::string>{kStatusLine[kGameCube]}) << "the log keeps its lines";
  EXPECT_TRUE(RecordTexts("CONSOLE command").empty()) << "the console is not contacted";
  EXPECT_EQ(LastTimeouts(), "2000 2000");
  EXPECT_FALSE(IsWindowVisible(Control(kIdProgress)));
  EXPECT_EQ(ControlText(kIdProgressText), "");
  // The worker has ended: a new extraction can start at once.
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

// The disk has room for the image only once the old image of the same name is truncated.
TEST_F(ExtractDiskFull, TheOldImageANewOneReplacesCountsAsRoom) {
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK");  // exactly one GameCube image
  const std::string path = OnDisk(disk, "old.iso");
  ASSERT_TRUE(WriteFileOfSize(path, 244141 * 4096));  // whole pages: its size is all the room it takes
  ASSERT_LT(FreeBytes(disk), 1459978240u);
  ASSERT_TRUE(Launch());
  ConnectOk();
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitFinished(120000));
  EXPECT_TRUE(ImageHolds(path, kGameCube, kGameCubePackets, kGameCubeTail));
}

// A Wii disc chosen as "Gamecube Game" on a drive that holds a GameCube image: the "Wrong Disc"
// question answered Yes starts over as "Wii Single Layer", whose image does not fit. The new
// extraction is refused as any other, before the console hears its command.
TEST_F(ExtractDiskFull, ARestartWhoseImageCannotFitIsRefused) {
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK");  // exactly one GameCube image
  const std::string path = OnDisk(disk, "wii.iso");
  ASSERT_TRUE(Launch("disc=wii"));
  ConnectOk();
  StartExtraction(kGameCube, path);
  ExpectBoxAndDismiss("This is a Wii disc, but \"Gamecube Game\" was chosen. Extract it as \"Wii Single Layer\" now?",
                      "Wrong Disc", IconKind::Error, nullptr, 10000, IDYES);
  ExpectBoxAndDismiss(
      "Error: Not enough free space on the target drive: the image needs 4700 MB, the drive has 1459 MB free.",
      "File Error", IconKind::Error, nullptr);
  EXPECT_EQ(FileSize(path), -1);
  EXPECT_EQ(MethodSelection(), kWiiSingle);
  EXPECT_EQ(LogLines(), std::vector<std::string>{kStatusLine[kWiiSingle]}) << "the log keeps the new method's line";
  EXPECT_EQ(RecordTexts("CONSOLE command"), std::vector<std::string>{"CONSOLE command 22"});
  EXPECT_EQ(BytesSent(), (std::vector<std::string>{"22", "aa", "ba"}));
  EXPECT_EQ(LastTimeouts(), "2000 2000");
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

struct FillCase {
  const char* name;
  const char* text;
  uint64_t blocksThatFit;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

const FillCase kFillCases[] = {
    // Room for 16 blocks: block 16 does not fit.
    {"BlockDoesNotFit", "Error: Couldn't write to file", 16},
    // Room for every block but not the tail: the image is incomplete and must not be reported as
    // finished.
    {"TailDoesNotFit", "Error: Couldn't write last packet to file", kGameCubePackets},
};

class ExtractDiskFullDuringTransfer : public ExtractDiskFull, public ::testing::WithParamInterface<FillCase> {};

// The disk had room when the extraction started; another program fills it while the console is
// still answering the command.
TEST_P(ExtractDiskFullDuringTransfer, IsAFileErrorAndEveryAcknowledgedBlockIsOnDisk) {
  const FillCase& c = GetParam();
  REQUIRE_DISK(disk, "KAVREL_IMAGE_DISK");
  const std::string path = OnDisk(disk, "full.iso");
  const std::string filler = OnDisk(disk, "filler.bin");
  ASSERT_TRUE(Launch("reply_delay_ms=5000"));
  ConnectOk();
  StartExtraction(kGameCube, path);
  ASSERT_TRUE(WaitRecord("CONSOLE command", 10000));
  ASSERT_TRUE(WriteFileOfSize(filler, FreeBytes(disk) - c.blocksThatFit * kBlock));
  ASSERT_EQ(FreeBytes(disk), c.blocksThatFit * kBlock);
  ASSERT_TRUE(RecordTexts("CONSOLE reply").empty()) << "the disk filled too late: raise reply_delay_ms";

  ExpectBoxAndDismiss(c.text, "File Error", IconKind::Error, nullptr, 120000);
  EXPECT_TRUE(WaitLog({}));
  const std::vector<std::string> sent = BytesSent();
  const uint64_t acked = std::count(sent.begin(), sent.end(), "aa");
  EXPECT_LE(acked, c.blocksThatFit);
  // The acknowledged blocks are exact; whatever follows them is what the failed write left.
  EXPECT_TRUE(ImageStartsWith(path, kGameCube, acked));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDiskFullDuringTransfer, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavrel_test
