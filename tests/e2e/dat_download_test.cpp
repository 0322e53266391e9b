// File > Get Redump DATs, against tests/dat_server.py on 127.0.0.1 (tests/with-dat-server.sh starts
// it and names it in KAVREL_DAT_SERVER). The program's profile folder is the test's own
// (LOCALAPPDATA), so no test ever touches a real one. What the user sees is the box; what must hold
// is the DAT folder: the new DATs in, the older ones of their systems out, and after any hostile
// answer every byte as it was.
#include <stdio.h>
#include <string.h>

#include <map>

#include "extraction.h"
#include "harness.h"

namespace kavrel_test {
namespace {

const char kCaption[] = "Get Redump DATs";
const char kKept[] = "not installed, nothing changed: ";

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "(missing)";
  char buf[65536];
  DWORD n;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(f);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
  DWORD n;
  WriteFile(f, bytes.data(), (DWORD)bytes.size(), &n, nullptr);
  CloseHandle(f);
}

// An installed DAT of an earlier day, of `system` (its header's name).
std::string OldDat(const std::string& system) {
  return "<?xml version=\"1.0\"?>\r\n<datafile>\r\n\t<header>\r\n\t\t<name>" + system +
         "</name>\r\n\t\t<date>2026-01-01 00-00-00</date>\r\n\t</header>\r\n\t<game name=\"Old\">\r\n\t\t<rom "
         "name=\"Old.iso\" size=\"1\" crc=\"00000000\"/>\r\n\t</game>\r\n</datafile>\r\n";
}

const char kOldGameCube[] = "Nintendo - GameCube - Datfile (1) (2026-01-01 00-00-00).dat";
const char kOldWii[] = "Nintendo - Wii - Datfile (1) (2026-01-01 00-00-00).dat";

class DatDownload : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    server_ = Env("KAVREL_DAT_SERVER");
    if (server_.empty()) GTEST_SKIP() << "no DAT server: run through tests/with-dat-server.sh";
    std::string profile = PathInFolder("profile");
    CreateDirectoryA(profile.c_str(), nullptr);
    // The program inherits the test's environment (Launch); the test's own comes back in TearDown.
    SetEnvironmentVariableA("LOCALAPPDATA", profile.c_str());
    dats_ = profile + "\\Kavrel DVD Extract Tool\\DATs";
  }
  void TearDown() override {
    SetEnvironmentVariableA("KAVREL_REDUMP_URL", nullptr);
    const std::string profile = Env("LOCALAPPDATA");  // the C run time's copy: as the test started
    SetEnvironmentVariableA("LOCALAPPDATA", profile.empty() ? nullptr : profile.c_str());
    ProgramTest::TearDown();
  }

  bool LaunchWith(const std::string& baseUrl) {
    SetEnvironmentVariableA("KAVREL_REDUMP_URL", baseUrl.c_str());
    return Launch();
  }

  void PlaceOldDats() {
    CreateDirectoryA(PathInFolder("profile\\Kavrel DVD Extract Tool").c_str(), nullptr);
    CreateDirectoryA(dats_.c_str(), nullptr);
    WriteAll(dats_ + "\\" + kOldGameCube, OldDat("Nintendo - GameCube"));
    WriteAll(dats_ + "\\" + kOldWii, OldDat("Nintendo - Wii"));
  }

  // Every file in the DAT folder, name -> bytes.
  std::map<std::string, std::string> DatFolder() const {
    std::map<std::string, std::string> files;
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA((dats_ + "\\*").c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) return files;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files[fd.cFileName] = ReadAll(dats_ + "\\" + fd.cFileName);
    } while (FindNextFileA(f, &fd));
    FindClose(f);
    return files;
  }

  std::string BoxText(const std::string& gameCube, const std::string& wii) const {
    return "GameCube: " + gameCube + ".\nWii: " + wii + ".\n\nThe Redump check reads the DATs in " + dats_ + ".";
  }

  std::string server_;
  std::string dats_;
};

// Redump's file name carries its date: the GameCube DAT comes under a new name, and the older one
// goes once it is in; the Wii DAT comes under the name of the one in place and replaces it.
TEST_F(DatDownload, InstallsBothAndRemovesTheOlderOfEachSystem) {
  PlaceOldDats();
  const std::string gameCube = "Nintendo - GameCube - Datfile (3) (2026-12-01 10-00-00).dat";
  const std::string wii = "Nintendo - Wii - Datfile (2) (2026-12-01 10-00-00).dat";
  ASSERT_TRUE(MoveFileA((dats_ + "\\" + kOldWii).c_str(), (dats_ + "\\" + wii).c_str()));
  const std::string other = "Sony - PlayStation - Datfile (9) (2026-02-02 00-00-00).dat";
  WriteAll(dats_ + "\\" + other, OldDat("Sony - PlayStation"));
  ASSERT_TRUE(LaunchWith(server_ + "ok/"));
  MenuCommand(kIdMenuGetDats);
  ExpectBoxAndDismiss(BoxText("installed, 3 games, DAT of 2026-12-01 10-00-00",
                              "installed, 2 games, DAT of 2026-12-01 10-00-00"),
                      kCaption, IconKind::Information, MainDialog());
  // Redump's names and bytes; another system's DAT kept; nothing temporary left behind.
  const std::string served = Env("KAVREL_DAT_SERVER_FILES");
  const std::map<std::string, std::string> expected = {
      {gameCube, ReadAll(served + "\\ok-gc.dat")},
      {wii, ReadAll(served + "\\ok-wii.dat")},
      {other, OldDat("Sony - PlayStation")},
  };
  EXPECT_EQ(DatFolder(), expected);
  EXPECT_EQ(ControlText(kIdProgressText), "");
}

// "Stop Extract" while the DAT comes, and while the server has gone silent in the middle of it: the
// box comes at once, not when the server would have been given up.
struct StopCase {
  const char* name;
  const char* scenario;
  const char* shows;  // what the progress text says when Stop is pressed
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

const StopCase kStopCases[] = {
    {"WhileItComes", "slow", "GameCube DAT \xC2\xB7 0.1 / 8.0 MB"},
    {"WhileTheServerIsSilent", "stall", "GameCube DAT \xC2\xB7 0.0 / 0.0 MB"},
};

class DatDownloadStop : public DatDownload, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DatDownloadStop, ShowsWhatCameAndChangesNothing) {
  const StopCase& c = GetParam();
  PlaceOldDats();
  const std::map<std::string, std::string> before = DatFolder();
  ASSERT_TRUE(LaunchWith(server_ + c.scenario + "/"));
  MenuCommand(kIdMenuGetDats);
  std::string text;
  EXPECT_TRUE(WaitFor(
      [&] {
        text = ControlText(kIdProgressText);  // broken into lines at the separator when long
        for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " \xC2\xB7 ");
        return text == c.shows;
      },
      10000))
      << "progress text: " << text;
  Sleep(500);
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("The download of Redump's DATs was stopped. The DATs in place are unchanged.", kCaption,
                      IconKind::Information, MainDialog(), 3000);
  EXPECT_EQ(DatFolder(), before);
  EXPECT_EQ(ControlText(kIdProgressText), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DatDownloadStop, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// A profile where the folder cannot be made: nothing is downloaded, and the box names the folder.
TEST_F(DatDownload, AFolderThatCannotBeMadeIsNamed) {
  const std::string notAFolder = PathInFolder("profile-file");
  WriteAll(notAFolder, "a file where the profile's folder should be");
  SetEnvironmentVariableA("LOCALAPPDATA", notAFolder.c_str());
  ASSERT_TRUE(LaunchWith(server_ + "ok/"));
  MenuCommand(kIdMenuGetDats);
  MessageBoxSeen box = WaitMessageBox();
  ASSERT_TRUE(box.hwnd);
  const std::string expected =
      "The folder for Redump's DATs, " + notAFolder + "\\Kavrel DVD Extract Tool\\DATs, cannot be made (error ";
  EXPECT_EQ(box.text.substr(0, expected.size()), expected) << box.text;
  EXPECT_EQ(box.caption, kCaption);
  EXPECT_EQ(box.icon, IconKind::Error) << IconName(box.icon);
  DismissBox(box);
  EXPECT_EQ(ReadAll(notAFolder), "a file where the profile's folder should be");
}

// Where no DAT was installed before, a download that installs nothing leaves no folder behind.
TEST_F(DatDownload, AFailureLeavesNoFolderBehind) {
  ASSERT_TRUE(LaunchWith(server_ + "status404/"));
  MenuCommand(kIdMenuGetDats);
  MessageBoxSeen box = WaitMessageBox();
  ASSERT_TRUE(box.hwnd);
  EXPECT_EQ(box.caption, kCaption);
  DismissBox(box);
  EXPECT_EQ(GetFileAttributesA(PathInFolder("profile\\Kavrel DVD Extract Tool").c_str()), INVALID_FILE_ATTRIBUTES);
}

// One job at a time: while the DATs come, "Extract DVD" starts nothing (as during an extraction)
// and a second download is refused with a box; the running one goes on.
TEST_F(DatDownload, WhileItRunsNoOtherJobStarts) {
  ASSERT_TRUE(LaunchWith(server_ + "slow/"));
  MenuCommand(kIdMenuGetDats);
  ASSERT_TRUE(WaitFor([&] { return ControlText(kIdProgressText).rfind("GameCube DAT", 0) == 0; }, 10000));
  SelectMethod(kGameCube);
  ClickButton(kIdExtract);
  ExpectNoSaveDialog(500);
  MenuCommand(kIdMenuGetDats);
  ExpectBoxAndDismiss("Redump's DATs are being downloaded. Wait until it ends, or press \"Stop Extract\".", "Busy",
                      IconKind::Information, MainDialog());
  EXPECT_EQ(ControlText(kIdProgressText).rfind("GameCube DAT", 0), 0u) << "the download did not go on";
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("The download of Redump's DATs was stopped. The DATs in place are unchanged.", kCaption,
                      IconKind::Information, MainDialog(), 3000);
}

// And while an extraction runs, the download is refused.
using DatDownloadDuringExtraction = ExtractionTest;

TEST_F(DatDownloadDuringExtraction, IsRefused) {
  ASSERT_TRUE(Launch("packets=50;tail=0;stall=7;timeout_cap_ms=300"));
  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("running.iso"));
  ASSERT_TRUE(WaitRecord("CONSOLE command", 10000));
  MenuCommand(kIdMenuGetDats);
  ExpectBoxAndDismiss("An extraction is running. Wait until it ends, or press \"Stop Extract\".", "Busy",
                      IconKind::Information, MainDialog());
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
}

// A hostile or broken answer: the box says why for each system, and the DATs in place stay, byte
// for byte, with nothing beside them.
struct HostileCase {
  const char* name;
  const char* scenario;  // the server's; or a whole base address when it starts with "http"
  const char* gameCube;  // why, as the box says it
  const char* wii;       // null: as for the GameCube
  bool silence = false;  // the server falls silent: given up after 30 s of it, not sooner, well within 100 s
  bool https = false;    // the server's address with https:// (the server itself speaks plain HTTP)
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const char kUnsafeName[] =
    "the .dat file in the zip is named with a folder, \"..\" or a character no file name may have";

const HostileCase kHostileCases[] = {
    {"HostNotFound", "http://nonexistent.invalid/",
     "the server nonexistent.invalid was not found (no network, or no such server)", nullptr},
    {"NothingListening", "http://127.0.0.1:1/", "cannot connect to the server 127.0.0.1", nullptr},
    {"HttpError", "status404", "the server answered 404 Not Found", nullptr},
    {"ServerFallsSilent", "stall", "the server 127.0.0.1 stopped answering (nothing for 30 seconds)",
     "the server answered 404 Not Found", true},
    {"ServerSendsNothing", "silent", "the server 127.0.0.1 stopped answering (nothing for 30 seconds)",
     "the server answered 404 Not Found", true},
    // An https:// address is fetched over TLS, which a plain server cannot speak.
    {"HttpsAddressOfAPlainServer", "ok", "the secure connection to the server 127.0.0.1 failed", nullptr, false,
     true},
    {"ConnectionDropped", "dropped", "the download was cut short (1000 of 2000 bytes)", nullptr},
    {"TooLarge", "toolarge", "the download is larger than 32 MB", nullptr},
    {"NotAZip", "notzip", "the download is not a zip file", nullptr},
    {"ZipCutShort", "cutshort", "the zip file is cut short", nullptr},
    {"CrcMismatch", "crc", "the .dat file in the zip is damaged (its CRC-32 does not match)", nullptr},
    {"NoDat", "nodat", "the zip file holds no .dat file", nullptr},
    {"NameWithDotDot", "dotdot", kUnsafeName, nullptr},
    {"NameWithFolder", "folder", kUnsafeName, nullptr},
    {"ZipBomb", "bomb", "the .dat file in the zip unpacks to far more than a DAT can be (a zip bomb)", nullptr},
    {"DatNotWellFormed", "badxml", "the DAT is not well-formed XML (line 31)", "the DAT is not well-formed XML (line 25)"},
    {"DatOfAnotherSystem", "othersystem", "the DAT is for \"Sony - PlayStation\", not Nintendo - GameCube",
     "the DAT is for \"Sony - PlayStation\", not Nintendo - Wii"},
};

class DatDownloadHostile : public DatDownload, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(DatDownloadHostile, SaysWhyAndLeavesTheDatsInPlace) {
  const HostileCase& c = GetParam();
  PlaceOldDats();
  const std::map<std::string, std::string> before = DatFolder();
  std::string base = c.scenario;
  if (base.rfind("http", 0) != 0) base = server_ + base + "/";
  if (c.https) base.replace(0, strlen("http"), "https");
  ASSERT_TRUE(LaunchWith(base));
  MenuCommand(kIdMenuGetDats);
  const ULONGLONG start = GetTickCount64();
  MessageBoxSeen box = WaitMessageBox(100000);
  const ULONGLONG waited = GetTickCount64() - start;
  ASSERT_TRUE(box.hwnd);
  if (c.silence) {
    printf("the box came %.1f s after File > Get Redump DATs\n", waited / 1000.0);
    EXPECT_GE(waited, 29500u) << "given up before 30 s of silence";
  }
  EXPECT_EQ(box.caption, kCaption);
  EXPECT_EQ(box.icon, IconKind::Error) << IconName(box.icon);
  std::string gameCube = std::string(kKept) + c.gameCube, wii = std::string(kKept) + (c.wii ? c.wii : c.gameCube);
  EXPECT_EQ(box.text, BoxText(gameCube, wii));
  DismissBox(box);
  EXPECT_EQ(DatFolder(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatDownloadHostile, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavrel_test
