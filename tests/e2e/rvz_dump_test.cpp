// A GameCube disc saved as RVZ through the window, by Auto: the save dialog's "RVZ image (*.rvz)"
// chosen and the name typed; the RVZ and its record are all that is left. (Wine's dialog gives a
// name typed without its extension the default one, .iso, whatever type is chosen.) The
// rest of a dump to RVZ (its ends, a Wii disc, a full disk) is the native extraction tests'.
#include "extraction.h"

namespace kavrel_test {
namespace {

constexpr int kSaveFileTypeId = 0x470;  // the save dialog's file-type list (cmb1)

using RvzDumpThroughTheWindow = ExtractionTest;

TEST_F(RvzDumpThroughTheWindow, GameCubeByAuto) {
  ASSERT_TRUE(Launch("record=off"));
  ConnectOk();
  HWND dlg = OpenSaveDialog(kAuto);
  ASSERT_TRUE(dlg != nullptr);
  HWND types = GetDlgItem(dlg, kSaveFileTypeId);
  ASSERT_TRUE(types != nullptr) << "the save dialog has no file-type list";
  wchar_t item[128] = L"";  // the dialog's list holds UTF-16 text
  ASSERT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 3);
  SendMessageW(types, CB_GETLBTEXT, 1, (LPARAM)item);
  EXPECT_STREQ(item, L"RVZ image (*.rvz)");
  SendMessageA(types, CB_SETCURSEL, 1, 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kSaveFileTypeId, CBN_SELCHANGE), (LPARAM)types);
  SaveAs(dlg, PathInFolder("disc.rvz"));

  EXPECT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("Writing the RVZ image", 0) == 0; }, 600 * 1000))
      << "the progress text never said the RVZ was being written";
  ASSERT_TRUE(WaitFinished(300 * 1000));
  std::vector<std::string> expected = {kStatusLine[kGameCube], kPleaseWait};
  std::vector<std::string> dump = DumpLines(kGameCube, kDiscSums[kGameCube], kWindowNoDatLine);
  dump.insert(dump.begin() + 1, "Auto: a GameCube disc; extracting it as \"Gamecube Game\"");
  expected.insert(expected.end(), dump.begin(), dump.end());
  EXPECT_EQ(WithoutFinished(LogLines()), expected);

  EXPECT_GT(FileSize(PathInFolder("disc.rvz")), 0);
  EXPECT_EQ(FileSize(PathInFolder("disc.rvz.part.iso")), -1) << "the raw image is removed";
  EXPECT_EQ(FileSize(PathInFolder("disc.rvz.part")), -1);
  EXPECT_EQ(FileSize(PathInFolder("disc.iso")), -1);
  const std::vector<std::string> record = FileLines(PathInFolder("disc-dumpinfo.txt"));
  ASSERT_GE(record.size(), 8u) << "no record";
  EXPECT_EQ(record[4], "Image: disc.rvz");
  EXPECT_EQ(record[5], "Size: 1459978240 bytes");
  EXPECT_EQ(record[6], "Format: RVZ (Zstandard level 5, 128 KiB chunks)");
  EXPECT_EQ(record[7], "File size: " + std::to_string(FileSize(PathInFolder("disc.rvz"))) + " bytes");
  DeleteFileA(PathInFolder("disc.rvz").c_str());
}

}  // namespace
}  // namespace kavrel_test
