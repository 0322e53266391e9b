// "Extract DVD" from the press to the console's second reply: the checks before the save dialog,
// the save dialog, the output file, the command byte and the two-reply handshake, with every way
// it can fail.
#include <string.h>

#include <algorithm>

#include "extraction.h"

namespace kavrel_test {
namespace {

using ExtractSetup = ExtractionTest;

TEST_F(ExtractSetup, WithoutConnectionAsksForOneAndStaysUsable) {
  ASSERT_TRUE(Launch());
  SelectMethod(kGameCube);
  for (int attempt = 0; attempt < 2; attempt++) {  // the worker ended: the next press works again
    PressExtract();
    ExpectBoxAndDismiss("You must first connect USB Kavrel in USB Menu", "Error", IconKind::Information,
                        MainDialog());
    EXPECT_TRUE(LogLines().empty());
  }
  ExpectNoSaveDialog(200);
  EXPECT_TRUE(FtCalls().empty());
}

TEST_F(ExtractSetup, WithoutMethodAsksForOne) {
  ASSERT_TRUE(Launch());
  ConnectOk();
  const size_t calls = FtCalls().size();
  ClickButton(kIdExtract);
  ExpectBoxAndDismiss("Please select an Extract Method", "Please Select", IconKind::Information, MainDialog());
  ExpectNoSaveDialog(200);
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(FtCalls().size(), calls);
}

// Cancelling the save dialog empties the whole log, older extractions' lines included, and
// creates and sends nothing.
TEST_F(ExtractSetup, CancelledSaveDialogEmptiesTheLog) {
  ASSERT_TRUE(Launch("reply1=55"));
  ConnectOk();
  StartExtraction(kWiiSingle, PathInFolder("first.iso"));
  ExpectBoxAndDismiss("DVD Extract Error. Exiting", "USB Error", IconKind::Error, nullptr);
  ASSERT_TRUE(WaitLog({kStatusLine[kWiiSingle]}));
  // The failed worker puts the normal timeouts back after its box; count from there.
  ASSERT_TRUE(WaitFor([&] { return LastTimeouts() == "2000 2000"; }, 5000));
  const size_t calls = FtCalls().size();

  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(WaitLog({kStatusLine[kGameCube], kStatusLine[kWiiSingle]}));
  CancelSave(dlg);
  EXPECT_TRUE(WaitLog({}));
  ExpectNoMessageBox();
  EXPECT_EQ(FtCalls().size(), calls) << "nothing is sent after a cancelled save dialog";
  EXPECT_EQ(FileSize(PathInFolder("cancelled.iso")), -1);
}

TEST_F(ExtractSetup, SecondPressWhileTheSaveDialogIsOpenIsIgnored) {
  ASSERT_TRUE(Launch());
  ConnectOk();
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  ClickButton(kIdExtract);
  ExpectNoMessageBox();
  EXPECT_EQ(LogLines(), std::vector<std::string>{kStatusLine[kGameCube]}) << "no second worker logged its method";
  CancelSave(dlg);
  EXPECT_TRUE(WaitLog({}));
  ExpectNoSaveDialog(300);
}

// The first save dialog starts empty; each later one starts from the last path chosen, also when
// that extraction failed, so a bare name lands in the last folder. A name without extension gets
// ".iso". (Wine's dialog opens in the last folder but leaves the name field empty.)
TEST_F(ExtractSetup, SaveDialogStartsFromTheLastPathAndAddsTheExtension) {
  ASSERT_TRUE(Launch("reply1=55"));
  ConnectOk();
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(SaveDialogFileName(dlg), "");
  SaveAs(dlg, PathInFolder("mydisc"));
  ExpectBoxAndDismiss("DVD Extract Error. Exiting", "USB Error", IconKind::Error, nullptr);
  EXPECT_EQ(FileSize(PathInFolder("mydisc.iso")), 0);

  dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  SaveAs(dlg, "second");
  ExpectBoxAndDismiss("DVD Extract Error. Exiting", "USB Error", IconKind::Error, nullptr);
  EXPECT_EQ(FileSize(PathInFolder("second.iso")), 0) << "the second file is not in the last folder";
}

// ---- The output file ----

TEST_F(ExtractSetup, FileThatCannotBeOpenedIsReported) {
  ASSERT_TRUE(Launch());
  ConnectOk();
  const std::string path = PathInFolder("locked.iso");
  // Another program holds the file open without sharing: the program's open fails.
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  StartExtraction(kWiiDual, path);
  ExpectBoxAndDismiss("Error: fopen file error", "File Error", IconKind::Error, nullptr);
  CloseHandle(holder);
  EXPECT_EQ(LogLines(), std::vector<std::string>{kStatusLine[kWiiDual]}) << "the log keeps its lines";
  EXPECT_TRUE(BytesSent().empty()) << "the console is not contacted";
  EXPECT_EQ(LastTimeouts(), "2000 2000");
  // The worker has ended: a new extraction can start at once.
  HWND dlg = OpenSaveDialog(kGameCube);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

// A path of `units` UTF-16 units in `folder`: folders and a file named in Japanese, each name at
// most 80 characters (the Unix side under Wine holds 255 bytes a name, 3 a character here).
std::string JapanesePath(const std::string& folder, size_t units) {
  std::string path = folder;
  size_t left = units - folder.size() - strlen(".iso");
  auto name = [](size_t n) {
    std::string s;
    while (n-- > 0) s += "保";
    return s;
  };
  for (; left > 81; left -= 81) {
    path += "\\" + name(80);
    CreateDirectoryA(path.c_str(), nullptr);
  }
  return path + "\\" + name(left - 1) + ".iso";
}

// Any character works, and any length the system takes, counted in characters and not in bytes
// (three bytes a character here): the file is created (the handshake then fails at once, so no
// transfer runs). A path too long for the image or its record is refused, clearly, before the
// console is contacted.
TEST_F(ExtractSetup, FileNamesOfAnyCharacterAndLength) {
  ASSERT_TRUE(Launch("reply1=55"));
  ConnectOk();
  const char kTooLong[] =
      "Error: The path is too long. The image and its record (-dumpinfo.txt) need paths of at most 259 "
      "characters: choose a shorter folder or file name.";
  const struct {
    const char* what;
    std::string path;
    bool opens;
  } kCases[] = {
      {"Western letters", PathInFolder("café Æsop.iso"), true},
      // "-dumpinfo.txt.part" for ".iso": the record's temporary name is 14 characters longer.
      {"the longest path whose record fits", JapanesePath(Folder(), 245), true},
      {"a record's path one over", JapanesePath(Folder(), 246), false},
      {"an image's path over", JapanesePath(Folder(), 262), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const size_t sentBefore = BytesSent().size();
    StartExtraction(kGameCube, c.path);
    if (c.opens) {
      ExpectBoxAndDismiss("DVD Extract Error. Exiting", "USB Error", IconKind::Error, nullptr);
      EXPECT_EQ(FileSize(c.path), 0) << "the file has its name: " << c.path;
    } else {
      ExpectBoxAndDismiss(kTooLong, "File Error", IconKind::Error, nullptr);
      EXPECT_EQ(BytesSent().size(), sentBefore) << "the console is not contacted";
      EXPECT_EQ(FileSize(c.path), -1) << "no file is created";
    }
  }
}

// ---- The handshake ----

struct HandshakeFailure {
  const char* name;
  const char* config;
  int method;
  bool fileExists;  // an older file is truncated, not kept
  const char* text;
  bool firstReplyCame;  // "Extracting Game. Please Wait." was logged
};
void PrintTo(const HandshakeFailure& c, std::ostream* os) { *os << c.name; }

const HandshakeFailure kHandshakeFailures[] = {
    {"NoFirstReply", "reply1=none;timeout_cap_ms=0", kGameCube, false, "Error sending Extract DVD command", false},
    {"WrongFirstReply", "reply1=55", kWiiSingle, true, "DVD Extract Error. Exiting", false},
    {"ByteWaitingBeforeTheCommand", "preload=00", kWiiDual, false, "DVD Extract Error. Exiting", false},
    {"NoSecondReply", "reply2=none;timeout_cap_ms=0", kWiiDual, true,
     "Error getting second response. Please check connection and retry", true},
    {"WrongSecondReply", "reply2=ab", kGameCube, false, "2. Wrong reply from console. Exiting", true},
};

class ExtractHandshake : public ExtractionTest, public ::testing::WithParamInterface<HandshakeFailure> {};

TEST_P(ExtractHandshake, FailureIsReportedAndLeavesAnEmptyFile) {
  const HandshakeFailure& c = GetParam();
  ASSERT_TRUE(Launch(c.config));
  ConnectOk();
  const std::string path = PathInFolder("image.iso");
  if (c.fileExists) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("an older image", f);
    fclose(f);
  }
  StartExtraction(c.method, path);

  MessageBoxSeen box = WaitMessageBox(10000);
  ASSERT_TRUE(box.hwnd);
  EXPECT_EQ(box.text, c.text);
  EXPECT_EQ(box.caption, "USB Error");
  EXPECT_STREQ(IconName(box.icon), IconName(IconKind::Error));
  EXPECT_EQ(box.owner, nullptr);
  // While the box is shown the handshake time-outs hold (the replies are read 100 ms at a time, so a
  // stop is heard at once) and "Extract DVD" does nothing.
  EXPECT_EQ(LastTimeouts(), "100 60000");
  ClickButton(kIdExtract);
  ExpectNoSaveDialog(300);
  DismissBox(box);

  std::vector<std::string> log = {kStatusLine[c.method]};
  if (c.firstReplyCame) log.push_back(kPleaseWait);
  EXPECT_TRUE(WaitLog(log));
  EXPECT_TRUE(WaitFor([&] { return LastTimeouts() == "2000 2000"; }, 2000));
  char command[3];
  snprintf(command, sizeof command, "%02x", CommandByte(c.method));
  EXPECT_EQ(BytesSent(), std::vector<std::string>{command}) << "only the command byte goes to the console";
  EXPECT_EQ(FileSize(path), 0);

  // Right after the failure a new extraction starts.
  HWND dlg = OpenSaveDialog(c.method);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
  EXPECT_TRUE(WaitLog({}));
}

INSTANTIATE_TEST_SUITE_P(Failures, ExtractHandshake, ::testing::ValuesIn(kHandshakeFailures),
                         [](const ::testing::TestParamInfo<HandshakeFailure>& i) { return std::string(i.param.name); });

// A good handshake: the method's line on top, "Extracting Game. Please Wait." below it, above the
// lines of earlier extractions; the command byte goes out before the time-outs are raised, and the
// packet phase starts at the normal time-outs.
TEST_F(ExtractSetup, GoodHandshakeLogsAboveEarlierLines) {
  ASSERT_TRUE(Launch());
  ConnectOk();
  const std::string locked = PathInFolder("locked.iso");
  HANDLE holder = CreateFileA(locked.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  StartExtraction(kWiiSingle, locked);  // an earlier extraction that left its line
  ExpectBoxAndDismiss("Error: fopen file error", "File Error", IconKind::Error, nullptr);
  CloseHandle(holder);

  StartExtraction(kGameCube, PathInFolder("a.iso"));
  ASSERT_TRUE(WaitFinished(120000));
  std::vector<std::string> log = WithoutFinished(LogLines());
  std::vector<std::string> expected = {kStatusLine[kGameCube], kPleaseWait};
  std::vector<std::string> dump = DumpLines(kGameCube, kGameCubeSums, kWindowNoDatLine);
  expected.insert(expected.end(), dump.begin(), dump.end());
  expected.push_back(kStatusLine[kWiiSingle]);  // the earlier extraction's line stays below
  EXPECT_EQ(log, expected);

  std::vector<std::string> calls = FtCalls();
  auto at = std::find(calls.begin(), calls.end(), "FT_Write 22 -> 0 sent=1");
  ASSERT_GE(calls.end() - at, 5);
  EXPECT_EQ(at[1], "FT_SetTimeouts 100 60000 -> 0");
  EXPECT_EQ(at[2], "FT_Read 1 -> 0 got=1");
  EXPECT_EQ(at[3], "FT_Read 1 -> 0 got=1");
  EXPECT_EQ(at[4], "FT_SetTimeouts 2000 2000 -> 0");
}

}  // namespace
}  // namespace kavrel_test
