// What a downloaded DAT must be before it may replace an installed one: read back from a file,
// whole or only its header.
#include <gtest/gtest.h>

#include <string>

#include "dat_download/dat_check.h"
#include "test_system.h"

namespace {

// The header has both a version and a date, so the cases can tell which of the two the summary
// reports.
const std::string kHeader =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n\t<header>\n\t\t<name>Nintendo - Wii</name>\n"
    "\t\t<version>2026-12-01 10-00-00</version>\n\t\t<date>2026-12-02 11-00-00</date>\n\t</header>\n";
const std::string kGame =
    "\t<game name=\"Wii Sports (USA)\">\n\t\t<serial>RVL-RSPE-USA</serial>\n\t\t<version>Rev 1</version>\n"
    "\t\t<rom name=\"Wii Sports (USA).iso\" size=\"4699979776\" crc=\"00000001\"/>\n\t</game>\n";
// The game appears twice, so a whole read must count 2 games.
const std::string kWhole = kHeader + kGame + kGame + "</datafile>\n";

// All files go into one folder, created on the first call and shared for the rest of the program.
// The counter gives every call a new name.
std::string WriteTemp(const std::string& content) {
  static const std::string folder = NewTempFolder("kavrel-dat-check");
  static int files = 0;
  const std::string path = InFolder(folder, "dat" + std::to_string(files++) + ".tmp");
  WriteTestFile(path, content);
  return path;
}

struct Case {
  const char* what;
  std::string content;
  bool wholeFile;
  int ok;
  const char* system;  // ok: what the summary says
  const char* date;
  unsigned games;
  // A failing case passes when the reason starts with this text. An empty `why` would match any
  // reason.
  const char* why;     // not ok: how the reason begins (where a file cut short ends is the reader's)
};

TEST(DatCheck, WholeDatsPassAndTheRestSayWhy) {
  std::string noDate = kWhole;
  // Erases from the date element's leading tabs through its closing tag and newline; the 8 is the
  // length of "</date>\n". With no date, the summary must fall back to the version.
  noDate.erase(noDate.find("\t\t<date>"), noDate.find("</date>\n") + 8 - noDate.find("\t\t<date>"));
  std::string noName = kWhole;
  // The 14 characters are the whole system name, which leaves the name element present but empty.
  noName.replace(noName.find("Nintendo - Wii"), 14, "");
  // The two cases cut 30 bytes into a game use identical bytes. Only the header read passes, and
  // it counts no games.
  const Case cases[] = {
      {"whole", kWhole, true, 1, "Nintendo - Wii", "2026-12-02 11-00-00", 2, ""},
      {"the version when there is no date", noDate, true, 1, "Nintendo - Wii", "2026-12-01 10-00-00", 2, ""},
      {"header only, of a file cut short", kHeader + kGame.substr(0, 30), false, 1, "Nintendo - Wii",
       "2026-12-02 11-00-00", 0, ""},
      {"cut short in a game", kHeader + kGame.substr(0, 30), true, 0, "", "", 0,
       "the DAT is not well-formed XML"},
      {"cut short between games", kHeader + kGame, true, 0, "", "", 0, "the DAT is not well-formed XML"},
      {"an empty name", noName, true, 0, "", "", 0, "the DAT's header names no system"},
      {"no header", "<datafile>\n" + kGame + "</datafile>\n", true, 0, "", "", 0, "the DAT's header names no system"},
      {"another root", "<html><body/></html>", true, 0, "", "", 0, "the file is not a DAT (no <datafile>)"},
      {"not XML", "clrmamepro (\n\tname \"Nintendo - Wii\"\n)\n", true, 0, "", "", 0,
       "the DAT is not well-formed XML (line 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteTemp(c.content);
    DatSummary summary;
    char why[128];
    EXPECT_EQ(ReadDatSummary(path.c_str(), c.wholeFile, &summary, why, sizeof why), c.ok);
    if (c.ok) {
      EXPECT_STREQ(summary.system, c.system);
      EXPECT_STREQ(summary.date, c.date);
      EXPECT_EQ(summary.games, c.games);
    } else {
      // rfind with position 0 can only match at index 0, so this checks that the reason begins
      // with c.why.
      EXPECT_EQ(std::string(why).rfind(c.why, 0), 0u) << why;
    }
    // Only this case's file is removed; the shared folder stays for the later calls to WriteTemp.
    RemoveTree(path);
  }
}

}  // namespace
