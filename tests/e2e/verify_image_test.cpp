// File > Verify Image…: an image file on disk checked against the record written when it was
// dumped and against a DAT, with nothing connected; and File > Convert Image…, whose RVZ is then
// verified. The GameCube image is written once for the
// run straight from the simulated console's disc content (no extraction runs); each case that
// changes it puts it back.
#include <stdio.h>

#include <algorithm>

#include "extraction.h"
#include "sim/disc_content.h"

namespace kavrel_test {
namespace {

const uint64_t kGameCubeBytes = kGameCubePackets * kBlock + kGameCubeTail;
const char kDot[] = " \u00B7 ";
const char kDumpDate[] = "2026-12-01 10:00:00 +01:00";
const char kStopped[] = "Verification stopped";
// md5sum, sha1sum and Python's zlib.crc32 over the suite's image with byte 700000000 flipped, and
// cut to its whole blocks (without the tail).
const ImageSums kFlippedSums = {"38487b7b", "147f558a65d2392f135465170873c092",
                                "28ca691c26f767678734688e26abe27d5eb7b633"};
const ImageSums kCutSums = {"196517dd", "cefed0645f4407d332d71a483fd2dd6e", "7d41cbaf3cb368ba0de2fee6a18a8f1eaf3e3527"};

// The record an extraction of the image would have written (the test's own copy of its form).
std::string RecordText(const std::string& image, uint64_t size, const ImageSums& sums) {
  return std::string("Kavrel DVD Extract Tool 1.1.0\r\nDate: ") + kDumpDate +
         "\r\nMethod: Gamecube Game\r\n" + kDiscLine[kGameCube] + "\r\nImage: " + image + "\r\nSize: " +
         std::to_string(size) + " bytes\r\nCRC32: " + sums.crc32 + "\r\nMD5: " + sums.md5 + "\r\nSHA-1: " + sums.sha1 +
         "\r\nExtraction time: 24 min 58 s\r\nAverage speed: 0.97 MB/s\r\nResends: 0\r\n" + kWindowNoDatLine + "\r\n";
}

std::string ImageLine(const std::string& name, uint64_t size) {
  return "Image: " + name + kDot + std::to_string(size) + " bytes";
}

std::vector<std::string> ChecksumLines(const ImageSums& sums) {
  return {"CRC32: " + sums.crc32, "MD5: " + sums.md5, "SHA-1: " + sums.sha1};
}

std::string SystemText(DWORD error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                           sizeof text, NULL);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) n--;
  return std::string(text, n);
}

// Overwrites the bytes of `path` from `offset` on.
bool WriteAt(const std::string& path, uint64_t offset, const void* bytes, DWORD length) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = (LONGLONG)offset;
  DWORD written = 0;
  bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && WriteFile(f, bytes, length, &written, nullptr) &&
            written == length;
  return CloseHandle(f) && ok;
}

bool CutTo(const std::string& path, uint64_t size) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = (LONGLONG)size;
  bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f);
  return CloseHandle(f) && ok;
}

// Starting a verification as a user does, and waiting for its end.
class VerifyTest : public ExtractionTest {
 protected:
  // File > Verify Image…, then the path typed into the open dialog.
  void StartVerification(const std::string& path) {
    MenuCommand(kIdMenuVerifyImage);
    HWND dlg = WaitSaveDialog();
    ASSERT_TRUE(dlg != nullptr) << "no open dialog";
    EXPECT_EQ(SaveDialogCaption(dlg), "Verify Image");
    SaveAs(dlg, path);
  }
  // Waits for the finished end: the record's line at the bottom of the log, "Done in" in the
  // progress text; the log is read twice alike, so no line is still on its way. Returns the log,
  // unwrapped; fails when a box shows instead.
  std::vector<std::string> WaitVerified(DWORD timeoutMs = 120000) {
    std::vector<std::string> log;
    bool done = WaitFor(
        [&] {
          if (CurrentMessageBox().hwnd) return true;
          log = Unwrapped(LogLines());
          return !log.empty() && log.back().rfind("Record: ", 0) == 0 &&
                 ControlText(kIdProgressText).rfind("Done in", 0) == 0 && Unwrapped(LogLines()) == log;
        },
        timeoutMs);
    MessageBoxSeen box = CurrentMessageBox();
    EXPECT_TRUE(box.hwnd == nullptr) << "a box instead of the end: " << box.text;
    EXPECT_TRUE(done) << "the verification did not end within " << timeoutMs << " ms";
    for (const std::string& line : log) printf("  | %s\n", line.c_str());
    return log;
  }
  // Idle again: the next verification's dialog opens (and is cancelled).
  void ExpectIdle() {
    MenuCommand(kIdMenuVerifyImage);
    HWND dlg = WaitSaveDialog();
    ASSERT_TRUE(dlg != nullptr) << "no open dialog: the last verification still runs";
    CancelSave(dlg);
    EXPECT_TRUE(WaitFor([&] { return CurrentSaveDialog() == nullptr; }, 5000));
  }
};

// The GameCube image of the suite, and what a case did to it, undone after each case.
class VerifyImage : public VerifyTest {
 protected:
  static std::string SharedFolder() {
    const std::string bin = BinFolder();
    return bin.substr(0, bin.find_last_of('\\')) + "\\e2e-tmp\\VerifyImage";
  }
  static std::string Image() { return SharedFolder() + "\\gamecube.iso"; }
  static std::string RecordOfImage() { return SharedFolder() + "\\gamecube-dumpinfo.txt"; }

  // Written by the first case that needs it, removed once all tests have run (see below).
  void SetUp() override {
    VerifyTest::SetUp();
    if (imageState_ == 0) {
      CreateDirectoryA(SharedFolder().c_str(), nullptr);
      imageState_ = WriteServedImage(Image(), kGameCube, kGameCubeBytes) ? 1 : -1;
    }
    ASSERT_EQ(imageState_, 1) << "the suites' image could not be written to " << Image();
  }
  void TearDown() override {
    DeleteFileA(RecordOfImage().c_str());
    if (flippedAt_ >= 0) FlipByte((uint64_t)flippedAt_);
    if (cutTo_ > 0) {
      std::vector<uint8_t> rest(kGameCubeBytes - cutTo_);
      DiscContentFill(CommandByte(kGameCube), cutTo_, rest.data(), rest.size());
      EXPECT_TRUE(WriteAt(Image(), cutTo_, rest.data(), (DWORD)rest.size())) << "the image could not be made whole";
      cutTo_ = 0;
    }
    VerifyTest::TearDown();
  }

  // Flips every bit of one byte of the image; TearDown flips it back.
  void FlipByte(uint64_t offset) {
    uint8_t byte = 0;
    DiscContentFill(CommandByte(kGameCube), offset, &byte, 1);
    if (flippedAt_ < 0) byte ^= 0xFF;
    ASSERT_TRUE(WriteAt(Image(), offset, &byte, 1));
    flippedAt_ = flippedAt_ < 0 ? (int64_t)offset : -1;
  }
  void CutImage(uint64_t size) {
    ASSERT_TRUE(CutTo(Image(), size));
    cutTo_ = size;
  }
  void WriteRecord() {
    ASSERT_TRUE(WriteText(RecordOfImage(), RecordText("gamecube.iso", kGameCubeBytes, kGameCubeSums)));
  }

  static int imageState_;  // 0 not written yet, 1 written, -1 failed
  int64_t flippedAt_ = -1;
  uint64_t cutTo_ = 0;

  friend class SharedImageRemoval;
};
int VerifyImage::imageState_ = 0;

// The image goes once every test has run, unless KAVREL_KEEP_TEST_FILES asks to keep test files.
class SharedImageRemoval : public ::testing::Environment {
 public:
  void TearDown() override {
    const char* keep = getenv("KAVREL_KEEP_TEST_FILES");
    if (VerifyImage::imageState_ == 0 || (keep && *keep)) return;
    DeleteFileA(VerifyImage::Image().c_str());
    DeleteFileA(VerifyImage::RecordOfImage().c_str());
    DeleteFileA((VerifyImage::SharedFolder() + "\\gamecube.rvz").c_str());
    RemoveDirectoryA(VerifyImage::SharedFolder().c_str());
  }
};
::testing::Environment* const kSharedImageRemoval = ::testing::AddGlobalTestEnvironment(new SharedImageRemoval);

// The image as it was dumped, with its record and a DAT that lists it, and the program alone in
// its folder with that DAT: everything agrees. Verifying needs no adapter.
TEST_F(VerifyImage, WholeImageMatchesItsRecordAndTheDat) {
  ASSERT_TRUE(Launch("record=off", Layout::InTestFolder));
  ASSERT_TRUE(WriteText(PathInFolder("GameCube.dat"),
                        Dat(Game("Kavrel Test Disc (USA)", Rom("1459978240", kGameCubeSums)))));
  WriteRecord();
  StartVerification(Image());
  std::vector<std::string> expected = {ImageLine("gamecube.iso", kGameCubeBytes), kDiscLine[kGameCube]};
  for (const std::string& line : ChecksumLines(kGameCubeSums)) expected.push_back(line);
  expected.push_back("Redump: verified \u00B7 Kavrel Test Disc (USA)");
  expected.push_back(std::string("Record: matches the dump of ") + kDumpDate);
  EXPECT_EQ(WaitVerified(), expected);
  EXPECT_EQ(StatusLabel(), kNotConnected);
}

// Damage since the dump, and an image without its record.
struct ChangeCase {
  const char* name;
  int64_t flipByte;  // -1: none
  uint64_t cutTo;    // 0: whole
  bool record;
  const ImageSums* sums;  // what md5sum, sha1sum and zlib.crc32 give for the changed file
  std::vector<std::string> lines;  // between the disc's line and the checksums
  std::string recordLine;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChangeCases[] = {
    {"OneByteChanged", 700000000, 0, true, &kFlippedSums, {},
     std::string("Record: differs from the dump of ") + kDumpDate + ": CRC32, MD5, SHA-1 changed since"},
    {"CutShort", -1, kGameCubeBytes - kGameCubeTail, true, &kCutSums,
     {"Warning: the size is none of the three image sizes; the nearest is a GameCube image (1459978240 bytes): this "
      "file has 40960 bytes fewer"},
     std::string("Record: differs from the dump of ") + kDumpDate + ": size, CRC32, MD5, SHA-1 changed since"},
    {"WithoutRecord", -1, 0, false, &kGameCubeSums, {}, "Record: none beside the image (gamecube-dumpinfo.txt)"},
};

class VerifyImageChange : public VerifyImage, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(VerifyImageChange, SaysWhatChangedSinceTheDump) {
  const ChangeCase& c = GetParam();
  ASSERT_TRUE(Launch("record=off"));
  if (c.record) WriteRecord();
  if (c.flipByte >= 0) FlipByte((uint64_t)c.flipByte);
  if (c.cutTo > 0) CutImage(c.cutTo);
  StartVerification(Image());
  const uint64_t size = c.cutTo > 0 ? c.cutTo : kGameCubeBytes;
  std::vector<std::string> expected = {ImageLine("gamecube.iso", size), kDiscLine[kGameCube]};
  for (const std::vector<std::string>& part : {c.lines, ChecksumLines(*c.sums)})
    expected.insert(expected.end(), part.begin(), part.end());
  expected.push_back(kWindowNoDatLine);
  expected.push_back(c.recordLine);
  EXPECT_EQ(WaitVerified(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyImageChange, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.name); });

// "Stop Extract" in the middle: the log says so, no box, nothing written, and the program is idle.
TEST_F(VerifyImage, StopInTheMiddle) {
  ASSERT_TRUE(Launch("record=off"));
  WriteRecord();
  const std::string recordBefore = FileLines(RecordOfImage()).empty() ? "" : FileLines(RecordOfImage())[1];
  WIN32_FILE_ATTRIBUTE_DATA before;
  ASSERT_TRUE(GetFileAttributesExA(Image().c_str(), GetFileExInfoStandard, &before));
  StartVerification(Image());
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string text = ControlText(kIdProgressText);
        return !text.empty() && text[0] != '0';
      },
      60000))
      << "no progress shown: " << ControlText(kIdProgressText);
  printf("  progress when stopped: %s\n", ControlText(kIdProgressText).c_str());
  ClickButton(kIdStop);
  ASSERT_TRUE(WaitFor([&] { return !LogLines().empty() && LogLines().back() == kStopped; }, 10000))
      << "no stop line";
  for (const std::string& line : Unwrapped(LogLines())) printf("  | %s\n", line.c_str());
  EXPECT_EQ(Unwrapped(LogLines()),
            (std::vector<std::string>{ImageLine("gamecube.iso", kGameCubeBytes), kDiscLine[kGameCube], kStopped}));
  ExpectNoMessageBox(500);
  EXPECT_EQ(ControlText(kIdProgressText), "");
  ExpectIdle();

  WIN32_FILE_ATTRIBUTE_DATA after;
  ASSERT_TRUE(GetFileAttributesExA(Image().c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0) << "the image was written";
  EXPECT_EQ(FileLines(RecordOfImage())[1], recordBefore) << "the record was written";
  WIN32_FIND_DATAA found;
  std::vector<std::string> names;
  HANDLE find = FindFirstFileA((SharedFolder() + "\\*").c_str(), &found);
  for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found))
    if (found.cFileName[0] != '.') names.push_back(found.cFileName);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gamecube-dumpinfo.txt", "gamecube.iso"})) << "a file was written";
}

// File > Exit in the middle ends the program at once, with exit code 0.
TEST_F(VerifyImage, ExitInTheMiddle) {
  ASSERT_TRUE(Launch("record=off"));
  StartVerification(Image());
  ASSERT_TRUE(WaitFor([&] { return !ControlText(kIdProgressText).empty(); }, 60000)) << "no progress shown";
  MenuCommand(kIdMenuExit);
  EXPECT_EQ(WaitExit(5000), 0);
}

// Several images chosen at once: one line each, in name order, then the summary; nothing written.
class VerifyImages : public VerifyImage {
 protected:
  void TearDown() override {
    for (const std::string& path : made_) DeleteFileA(path.c_str());
    VerifyImage::TearDown();
  }
  // File > Verify Image…, then `names` chosen in `folder`.
  void StartVerification(const std::string& folder, const std::vector<std::string>& names) {
    MenuCommand(kIdMenuVerifyImage);
    HWND dlg = WaitSaveDialog();
    ASSERT_TRUE(dlg != nullptr) << "no open dialog";
    ChooseFiles(dlg, folder, names);
  }
  // The shared image under another name (a hard link: no copy of its bytes), gone after the case.
  void LinkImage(const std::string& path) {
    ASSERT_TRUE(CreateHardLinkA(path.c_str(), Image().c_str(), nullptr)) << path;
    made_.push_back(path);
  }
  void Write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(WriteText(path, bytes)) << path;
    made_.push_back(path);
  }
  // The first `bytes` of the disc.
  static std::string DiscStart(size_t bytes) {
    std::string start(bytes, '\0');
    DiscContentFill(CommandByte(kGameCube), 0, (uint8_t*)&start[0], bytes);
    return start;
  }
  // Waits for the summary at the bottom of the log, or a stop's; the log is read twice alike.
  std::vector<std::string> WaitSummary(const std::string& start, DWORD timeoutMs = 180000) {
    std::vector<std::string> log;
    bool done = WaitFor(
        [&] {
          if (CurrentMessageBox().hwnd) return true;
          log = Unwrapped(LogLines());
          return !log.empty() && log.back().rfind(start, 0) == 0 && Unwrapped(LogLines()) == log;
        },
        timeoutMs);
    MessageBoxSeen box = CurrentMessageBox();
    EXPECT_TRUE(box.hwnd == nullptr) << "a box instead of the end: " << box.text;
    EXPECT_TRUE(done) << "no summary within " << timeoutMs << " ms";
    for (const std::string& line : log) printf("  | %s\n", line.c_str());
    return log;
  }
  // Every file in `folder` with its size and last write.
  static std::vector<std::string> FolderState(const std::string& folder) {
    std::vector<std::string> state;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found))
      if (found.cFileName[0] != '.')
        state.push_back(std::string(found.cFileName) + " " + std::to_string(found.nFileSizeLow) + " " +
                        std::to_string(found.ftLastWriteTime.dwLowDateTime));
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    std::sort(state.begin(), state.end());
    return state;
  }

  std::vector<std::string> made_;
};

// Four files in a folder where one cannot be read whole (tests/with-failing-folder.sh): an image that
// matches its record and the DAT, the start of the disc under the record of the whole disc, a file
// whose reads fail halfway, and notes. Chosen in another order, they are verified in name order
// ("Disc 2" before "Disc 10"), each in one line; the failed read is a line, not a box.
TEST_F(VerifyImages, OneLineEachThenTheSummaryAndNothingWritten) {
  const char* source = getenv("KAVREL_FAILING_SOURCE");
  const char* folder = getenv("KAVREL_FAILING_FOLDER");
  const char* failing = getenv("KAVREL_FAILING_FILE");
  const char* failingAt = getenv("KAVREL_FAILING_AT");
  if (!source || !folder || !failing || !failingAt)
    GTEST_SKIP() << "KAVREL_FAILING_FOLDER is not set: tests/with-failing-folder.sh mounts it (FUSE, as root)";
  ASSERT_TRUE(Launch("record=off", Layout::InTestFolder));
  ASSERT_TRUE(WriteText(PathInFolder("GameCube.dat"), Dat(Game("Kavrel Test Disc (USA)",
                                                               Rom("1459978240", kGameCubeSums), "DL-DOL-GKDE-0-USA"))));
  const std::string src = source;
  LinkImage(src + "\\Disc 1.iso");
  Write(src + "\\Disc 1-dumpinfo.txt", RecordText("Disc 1.iso", kGameCubeBytes, kGameCubeSums));
  Write(src + "\\Disc 2.iso", DiscStart(8 << 20));
  Write(src + "\\Disc 2-dumpinfo.txt", RecordText("Disc 2.iso", kGameCubeBytes, kGameCubeSums));
  Write(src + "\\" + failing, DiscStart((size_t)(2 * atoll(failingAt))));
  Write(src + "\\notes.txt", "not an image\r\n");
  const std::vector<std::string> before = FolderState(src);

  StartVerification(folder, {"notes.txt", failing, "Disc 2.iso", "Disc 1.iso"});
  const std::string day = std::string(kDumpDate).substr(0, 10);
  EXPECT_EQ(WaitSummary("4 images: "),
            (std::vector<std::string>{
                std::string("Verifying 4 images in ") + folder,
                "Disc 1.iso: verified" + std::string(kDot) + "Kavrel Test Disc (USA)" + kDot + "matches its dump of " + day,
                "Disc 2.iso: bad dump" + std::string(kDot) + "Kavrel Test Disc (USA) has other checksums" + kDot +
                    "changed since its dump of " + day + " (size, CRC32, MD5, SHA-1)",
                std::string(failing) + ": couldn't read: " + SystemText(ERROR_NOT_READY),
                "notes.txt: not a disc image (no GameCube or Wii header; 14 bytes)",
                "4 images: 1 verified, 0 bad dumps, 0 not in the DAT, 1 changed since its record, 1 unreadable, "
                "1 not a disc image",
            }));
  EXPECT_EQ(ControlText(kIdProgressText).rfind("Done in", 0), 0u) << ControlText(kIdProgressText);
  ExpectIdle();
  EXPECT_EQ(FolderState(src), before) << "a file was written";
}

// "Stop Extract" while the second of two images is read: the first one's line, then how many were
// done and that it was stopped; no box, nothing written, idle again.
TEST_F(VerifyImages, StopInTheSecond) {
  ASSERT_TRUE(Launch("record=off"));
  LinkImage(PathInFolder("Disc A.iso"));
  LinkImage(PathInFolder("Disc B.iso"));
  const std::vector<std::string> before = FolderState(Folder());
  StartVerification(Folder(), {"Disc A.iso", "Disc B.iso"});
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("2 / 2 images", 0) == 0; }, 60000))
      << "the second image was not begun: " << ControlText(kIdProgressText) << "; box: " << CurrentMessageBox().text
      << "; open dialog: " << (CurrentSaveDialog() != nullptr) << "; log: " << ::testing::PrintToString(LogLines());
  printf("  progress when stopped: %s\n", ControlText(kIdProgressText).c_str());
  ClickButton(kIdStop);
  EXPECT_EQ(WaitSummary("Stopped after", 10000),
            (std::vector<std::string>{
                "Verifying 2 images in " + Folder(),
                "Disc A.iso: " + std::string(kWindowNoDatLine).substr(strlen("Redump: ")),
                "Stopped after 1 of 2 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, "
                "0 unreadable, 1 not checked against a DAT",
            }));
  ExpectNoMessageBox(500);
  EXPECT_EQ(ControlText(kIdProgressText), "");
  ExpectIdle();
  EXPECT_EQ(FolderState(Folder()), before) << "a file was written";
}

// File > Convert Image… on the suite's image: the open dialog, then the save dialog offering an RVZ
// beside it; the same progress as a verification; the log's lines; no temporary file left. Then
// Verify Image… on that RVZ: the disc's checksums, and the record beside the RVZ is the ISO's.
TEST_F(VerifyImage, ConvertToRvzThenVerifyTheRvz) {
  ASSERT_TRUE(Launch("record=off"));
  WriteRecord();
  const std::string rvz = SharedFolder() + "\\gamecube.rvz";
  MenuCommand(kIdMenuConvertImage);
  HWND open = WaitSaveDialog();
  ASSERT_TRUE(open != nullptr) << "no open dialog";
  EXPECT_EQ(SaveDialogCaption(open), "Convert Image");
  SaveAs(open, Image());
  HWND save = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (save = CurrentSaveDialog()) != nullptr && save != open; }, 30000))
      << "no save dialog";
  EXPECT_EQ(SaveDialogCaption(save), "Save as RVZ");
  EXPECT_EQ(SaveDialogFileName(save).substr(SaveDialogFileName(save).find_last_of('\\') + 1), "gamecube.rvz");
  SaveAs(save, rvz);
  std::vector<std::string> log;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (CurrentMessageBox().hwnd) return true;
        log = Unwrapped(LogLines());
        return !log.empty() && log.back().rfind("Finished converting in ", 0) == 0 &&
               ControlText(kIdProgressText).rfind("Done in", 0) == 0;
      },
      180000))
      << "the conversion did not end";
  for (const std::string& line : log) printf("  | %s\n", line.c_str());
  MessageBoxSeen box = CurrentMessageBox();
  ASSERT_TRUE(box.hwnd == nullptr) << "a box instead of the end: " << box.text;
  WIN32_FILE_ATTRIBUTE_DATA made;
  ASSERT_TRUE(GetFileAttributesExA(rvz.c_str(), GetFileExInfoStandard, &made)) << "no RVZ";
  const uint64_t rvzBytes = (uint64_t)made.nFileSizeHigh << 32 | made.nFileSizeLow;
  char share[64];
  snprintf(share, sizeof share, "%.1f", 100.0 * (double)rvzBytes / (double)kGameCubeBytes);
  std::vector<std::string> expected = {
      "Input: gamecube.iso" + std::string(kDot) + "1459978240 bytes", kDiscLine[kGameCube],
      "Output: gamecube.rvz" + std::string(kDot) + "RVZ" + kDot + "Zstandard level 5" + kDot + "128 KiB chunks",
      "Output size: " + std::to_string(rvzBytes) + " bytes" + kDot + share + "% of the ISO's 1459978240 bytes"};
  for (const std::string& line : ChecksumLines(kGameCubeSums)) expected.push_back(line);
  expected.push_back("Read back: matches");
  expected.push_back(log.back());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(GetFileAttributesA((rvz + ".part").c_str()), INVALID_FILE_ATTRIBUTES) << "the temporary file is left";

  StartVerification(rvz);
  expected = {"Image: gamecube.rvz" + std::string(kDot) + "RVZ" + kDot + std::to_string(rvzBytes) + " bytes" + kDot +
                  "disc 1459978240 bytes",
              kDiscLine[kGameCube]};
  for (const std::string& line : ChecksumLines(kGameCubeSums)) expected.push_back(line);
  expected.push_back(kNoDatLine);
  expected.push_back(std::string("Record: matches the dump of ") + kDumpDate);
  EXPECT_EQ(WaitVerified(), expected);
  DeleteFileA(rvz.c_str());
}

using VerifyFile = VerifyTest;

// A file another program holds open: the box names it and the reason, and the program is idle.
TEST_F(VerifyFile, ThatCannotBeOpened) {
  ASSERT_TRUE(Launch("record=off"));
  const std::string path = PathInFolder("locked.iso");
  ASSERT_TRUE(WriteText(path, "a locked image"));
  HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  StartVerification(path);
  const std::string text = "Couldn't open " + path + ": " + SystemText(ERROR_SHARING_VIOLATION);
  printf("  box: %s\n", text.c_str());
  ExpectBoxAndDismiss(text, "File Error", IconKind::Error, nullptr);
  CloseHandle(lock);
  EXPECT_TRUE(WaitLog({}));
  ExpectIdle();
}

// Files that are no whole image are verified as what they are: no header, no identity; a Wii
// disc's layer count as soon as its partition table has passed (its line above the size's, which
// came first). A record beside one that is no dump record gets a line saying so.
TEST_F(VerifyFile, NoWholeImage) {
  ASSERT_TRUE(Launch("record=off"));
  const DiscPatch wiiHeader = DiscHeaderPatch(DiscDefaultHeader(CommandByte(kWiiSingle)));
  const std::string noDisc = "Disc: not recognised (no GameCube or Wii header)";
  const std::string sizeLine = "Warning: the size is none of the three image sizes; the nearest is a GameCube image "
                               "(1459978240 bytes): this file has ";
  // The start of the single-layer Wii disc, up to its game partition's data fields.
  const uint64_t wiiStart = kDiscGamePartition + 0x2C0;
  const struct {
    const char* name;
    std::string content;            // or, when empty, the Wii disc's first `wiiStart` bytes
    std::vector<std::string> head;  // below the file's line, above the checksums
    ImageSums sums;                 // published vectors; empty: not checked
    const char* record;             // the text beside it as its record, or null
    std::string recordLine;
  } cases[] = {
      {"empty", "", {noDisc, sizeLine + "1459978240 bytes fewer"},
       {"00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"}, nullptr,
       "Record: none beside the image (empty-dumpinfo.txt)"},
      {"abc", "abc", {noDisc, sizeLine + "1459978237 bytes fewer"},
       {"352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
       "Notes on my disc\r\nSize: 3 bytes\r\n", "Record: abc-dumpinfo.txt is no dump record (no valid Date line)"},
      {"wii-header", std::string(wiiHeader.bytes.begin(), wiiHeader.bytes.end()),
       {kDiscLine[kWiiSingle], "Warning: the layer count cannot be told from the disc's partition table",
        sizeLine + "1459978144 bytes fewer"},
       {}, nullptr, "Record: none beside the image (wii-header-dumpinfo.txt)"},
      {"wii-start", "", {kDiscLine[kWiiSingle], kLayerLine[kWiiSingle], sizeLine + "1199930688 bytes fewer"}, {},
       nullptr, "Record: none beside the image (wii-start-dumpinfo.txt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".iso";
    const bool wii = c.content.empty() && c.sums.crc32.empty();
    const uint64_t size = wii ? wiiStart : c.content.size();
    ASSERT_TRUE(wii ? WriteServedImage(PathInFolder(name), kWiiSingle, size)
                    : WriteText(PathInFolder(name), c.content));
    if (c.record) {
      ASSERT_TRUE(WriteText(PathInFolder(std::string(c.name) + "-dumpinfo.txt"), c.record));
    }
    StartVerification(PathInFolder(name));
    std::vector<std::string> expected = {ImageLine(name, size)};
    expected.insert(expected.end(), c.head.begin(), c.head.end());
    if (!c.sums.crc32.empty())
      for (const std::string& line : ChecksumLines(c.sums)) expected.push_back(line);
    expected.push_back(kWindowNoDatLine);
    expected.push_back(c.recordLine);
    std::vector<std::string> log = WaitVerified(20000);
    EXPECT_EQ(c.sums.crc32.empty() ? WithoutChecksums(log) : log, expected);
  }
}

}  // namespace
}  // namespace kavrel_test
