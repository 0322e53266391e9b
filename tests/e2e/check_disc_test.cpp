// USB > Check Disc Without Saving…: the disc read and checked as for an image, its record where the
// user chooses, and no image written anywhere.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "extraction.h"

namespace kavrel_test {
namespace {

// The files of a folder, by name, with their contents (`contents`) or without.
std::vector<std::string> FolderState(const std::string& folder, bool contents = true) {
  std::vector<std::string> state;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return state;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!contents) {
      state.push_back(found.cFileName);
      continue;
    }
    std::ifstream file(folder + "\\" + found.cFileName, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    state.push_back(std::string(found.cFileName) + ": " + text.str());
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(state.begin(), state.end());
  return state;
}

using ExtractCheck = ExtractionTest;

// A GameCube disc checked by Auto, with a DAT beside the program that lists it: the save dialog asks
// for the record (Windows shows disc-dumpinfo.txt at first; Wine's dialog leaves the name field
// empty, so that is not checked here), here in a folder beside an earlier image whose name
// it shares; the log is the extraction's, the record says no image was saved, and the folder holds
// the earlier image as it was and the record, nothing else.
TEST_F(ExtractCheck, GameCubeDiscByAutoLeavesOnlyItsRecord) {
  ASSERT_TRUE(Launch("record=off", Layout::InTestFolder));
  ConnectOk();
  ASSERT_TRUE(WriteText(PathInFolder("GameCube.dat"), Dat(Game("Kavrel Test Disc (USA)",
                                                               Rom("1459978240", kGameCubeSums), "DL-DOL-GKDE-0-USA"))));
  const std::string folder = PathInFolder("checks");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteText(folder + "\\disc.iso", "the earlier image"));
  const std::vector<std::string> programFolder = FolderState(PathInFolder("."), false);

  SelectMethod(kAuto);
  MenuCommand(kIdMenuCheckDisc);
  HWND dlg = WaitSaveDialog();
  ASSERT_TRUE(dlg != nullptr) << "no save dialog";
  const std::string record = folder + "\\disc-dumpinfo.txt";
  SaveAs(dlg, record);
  ASSERT_TRUE(WaitFinished(120000));

  const std::string verdict = "Redump: verified \u00B7 Kavrel Test Disc (USA)";
  EXPECT_EQ(WithoutFinished(LogLines()),
            (std::vector<std::string>{kStatusLine[kGameCube], kPleaseWait, kDiscLine[kGameCube],
                                      "Auto: a GameCube disc; extracting it as \"Gamecube Game\"",
                                      "Redump entry: Kavrel Test Disc (USA)", "CRC32: " + kGameCubeSums.crc32,
                                      "MD5: " + kGameCubeSums.md5, "SHA-1: " + kGameCubeSums.sha1, verdict}));
  std::vector<std::string> lines = FileLines(record);
  ASSERT_EQ(lines.size(), 13u) << "no record, or not the whole record, at " << record;
  // Method, disc, image, size and the three checksums, as the image's record has them.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 9),
            (std::vector<std::string>{"Method: Gamecube Game", kDiscLine[kGameCube],
                                      "Image: none (checked without saving)", "Size: 1459978240 bytes",
                                      "CRC32: " + kGameCubeSums.crc32, "MD5: " + kGameCubeSums.md5,
                                      "SHA-1: " + kGameCubeSums.sha1}));
  EXPECT_EQ(lines[12], verdict);
  std::vector<std::string> state = FolderState(folder);
  ASSERT_EQ(state.size(), 2u) << "a file was written beside the record";
  EXPECT_EQ(state[1], "disc.iso: the earlier image") << "the earlier image was touched";
  EXPECT_EQ(FolderState(PathInFolder("."), false), programFolder) << "a file was written beside the program";
  ExpectNoMessageBox(200);
  printf("record: %s\n", record.c_str());
  for (const std::string& line : lines) printf("  %s\n", line.c_str());
  printf("log:\n");
  for (const std::string& line : LogLines()) printf("  %s\n", line.c_str());
}

}  // namespace
}  // namespace kavrel_test
