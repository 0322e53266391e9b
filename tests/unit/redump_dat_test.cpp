// The Redump check over DAT files written by the test into a folder of its own: what matches a
// dump, what a DAT that cannot be read reports, the verdict over a folder and its log line.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/unit/text_cut.h"
#include "verify/redump_dat.h"

namespace {

// The dump looked for: a GameCube image's size and made-up checksums.
const uint64_t kSize = 1459978240;
const char kCrc[] = "0a1b2c3d";
const char kMd5[] = "00112233445566778899aabbccddeeff";
const char kSha1[] = "0123456789abcdef0123456789abcdef01234567";
const char kOtherSha1[] = "0123456789abcdef0123456789abcdef01234568";

void FromHex(const char* hex, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; i++) out[i] = (uint8_t)std::stoul(std::string(hex + 2 * i, 2), nullptr, 16);
}

DiscChecksums Sums() {
  DiscChecksums sums;
  sums.crc32 = (uint32_t)std::stoul(kCrc, nullptr, 16);
  FromHex(kMd5, sums.md5, sizeof sums.md5);
  FromHex(kSha1, sums.sha1, sizeof sums.sha1);
  return sums;
}

// A rom element; a null value leaves its attribute out.
std::string Rom(const char* name, uint64_t size, const char* crc, const char* md5, const char* sha1) {
  std::string rom = std::string("\t\t<rom name=\"") + name + "\" size=\"" + std::to_string(size) + "\"";
  if (crc) rom += std::string(" crc=\"") + crc + "\"";
  if (md5) rom += std::string(" md5=\"") + md5 + "\"";
  if (sha1) rom += std::string(" sha1=\"") + sha1 + "\"";
  return rom + "/>\n";
}

std::string Game(const std::string& name, const std::string& roms) {
  return "\t<game name=\"" + name + "\">\n\t\t<category>Games</category>\n\t\t<description>" + name +
         "</description>\n" + roms + "\t</game>\n";
}

const char kRedumpDoctype[] =
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n";

// A DAT laid out as Redump's: the game list starts on line 13.
std::string Dat(const std::string& games, const std::string& doctype = kRedumpDoctype) {
  return "<?xml version=\"1.0\"?>\n" + doctype +
         "<datafile>\n"
         "\t<header>\n"
         "\t\t<name>Nintendo - GameCube</name>\n"
         "\t\t<description>Nintendo - GameCube - Discs (2042) (2024-05-01 12-00-00)</description>\n"
         "\t\t<version>2024-05-01 12-00-00</version>\n"
         "\t\t<date>2024-05-01 12-00-00</date>\n"
         "\t\t<author>redump.org</author>\n"
         "\t\t<homepage>redump.org</homepage>\n"
         "\t\t<url>http://redump.org/</url>\n"
         "\t</header>\n" +
         games + "</datafile>\n";
}

const std::string kMelee = "Super Smash Bros. Melee (USA) (Rev 2)";
const std::string kMatching = Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, kSha1)));
const std::string kNotMatching = Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, kOtherSha1)));
const std::string kNotXml = "clrmamepro (\n\tname \"Nintendo - GameCube\"\n)\n";

class RedumpDat : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "kavrel-dat-test-" + std::to_string(GetCurrentProcessId());
    RemoveTree(folder_);
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), NULL));
  }
  void TearDown() override { RemoveTree(folder_); }

  static void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(path + "\\" + name);
        else
          DeleteFileA((path + "\\" + name).c_str());
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
  }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = folder_ + "\\" + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, content.data(), (DWORD)content.size(), &written, NULL);
    CloseHandle(h);
    return path;
  }

  std::string folder_;
};

TEST_F(RedumpDat, WhatMatches) {
  // Were the DOCTYPE's system id fetched, this file would make the DAT unreadable.
  Write("logiqx.dtd", "this is no DTD <!ENTITY");
  const struct {
    const char* what;
    std::string dat;
    int found;
    std::string gameName;
  } cases[] = {
      {"size, CRC32, MD5 and SHA-1", kMatching, 1, kMelee},
      {"same size, other SHA-1", kNotMatching, 0, ""},
      {"same SHA-1, other size", Dat(Game(kMelee, Rom("Melee.iso", kSize + 2048, kCrc, kMd5, kSha1))), 0, ""},
      {"size and SHA-1 but another CRC32", Dat(Game(kMelee, Rom("Melee.iso", kSize, "0a1b2c3e", kMd5, kSha1))), 0,
       ""},
      {"size and SHA-1 but another MD5",
       Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, "00112233445566778899aabbccddeef0", kSha1))), 0, ""},
      {"no SHA-1 listed", Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, nullptr))), 0, ""},
      {"only size and SHA-1 listed", Dat(Game(kMelee, Rom("Melee.iso", kSize, nullptr, nullptr, kSha1))), 1, kMelee},
      {"upper-case digits",
       Dat(Game(kMelee, Rom("Melee.iso", kSize, "0A1B2C3D", "00112233445566778899AABBCCDDEEFF",
                            "0123456789ABCDEF0123456789ABCDEF01234567"))),
       1, kMelee},
      {"the second rom of the second game",
       Dat(Game("Other Game (USA)", Rom("Other.iso", kSize, kCrc, kMd5, kOtherSha1)) +
           Game("Two Discs (USA)", Rom("Two Discs (Disc 1).iso", kSize, kCrc, kMd5, kOtherSha1) +
                                       Rom("Two Discs (Disc 2).iso", kSize, kCrc, kMd5, kSha1))),
       1, "Two Discs (USA)"},
      {"entities in the name",
       Dat(Game("Tom &amp; Jerry &#x2014; Pok&#233;mon &lt;Demo&gt; &quot;1&quot;",
                Rom("x.iso", kSize, kCrc, kMd5, kSha1))),
       1, "Tom & Jerry — Pokémon <Demo> \"1\""},
      {"a UTF-8 name", Dat(Game("ゼルダの伝説 風のタクト (Japan)", Rom("z.iso", kSize, kCrc, kMd5, kSha1))), 1,
       "ゼルダの伝説 風のタクト (Japan)"},
      {"control characters in the name",
       Dat(Game("Bad&#x9b;2JName&#x202e;", Rom("x.iso", kSize, kCrc, kMd5, kSha1))), 1, "Bad?2JName?"},
      {"no DOCTYPE", Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, kSha1)), ""), 1, kMelee},
      {"a DOCTYPE naming a local file",
       Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, kSha1)), "<!DOCTYPE datafile SYSTEM \"logiqx.dtd\">\n"), 1,
       kMelee},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = Write("case" + std::to_string(n++) + ".dat", c.dat);
    char gameName[256] = "junk", why[160] = "junk";
    EXPECT_EQ(FindInDat(path.c_str(), kSize, Sums(), gameName, sizeof gameName, why, sizeof why), c.found)
        << c.what << ": " << why;
    EXPECT_EQ(gameName, c.gameName) << c.what;
  }
}

TEST_F(RedumpDat, WhyADatCannotBeRead) {
  // Cut inside the rom element, on line 16.
  const std::string truncated = kMatching.substr(0, kMatching.find("crc="));
  std::string mismatched = Dat(Game("A", Rom("a.iso", 1, kCrc, kMd5, kOtherSha1)) + "\t<game name=\"B\">\n\t</gmae>\n");
  const struct {
    const char* what;
    std::string content;  // nothing is written for a null
    const char* why;
  } cases[] = {
      {"truncated", truncated, "not well-formed XML at line 16"},
      {"a mismatched end tag", mismatched, "not well-formed XML at line 19"},
      {"not XML", kNotXml, "not well-formed XML at line 1"},
      {"XML but no DAT", "<?xml version=\"1.0\"?>\n<softwarelist name=\"gamecube\">\n</softwarelist>\n",
       "not a DAT: no <datafile> element"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = Write("bad" + std::to_string(n++) + ".dat", c.content);
    char gameName[256], why[160];
    EXPECT_EQ(FindInDat(path.c_str(), kSize, Sums(), gameName, sizeof gameName, why, sizeof why), -1) << c.what;
    EXPECT_STREQ(why, c.why) << c.what;
  }
  char gameName[256], why[160];
  EXPECT_EQ(FindInDat((folder_ + "\\missing.dat").c_str(), kSize, Sums(), gameName, sizeof gameName, why, sizeof why),
            -1);
  EXPECT_STREQ(why, "cannot be opened");
}

TEST_F(RedumpDat, ADatCutShortAnywhereIsUnreadable) {
  // From the line after the XML declaration on: Wine's XmlLite aborts the process on a file that
  // ends inside it or right after it. Up to the end tag of <datafile>: what follows may be missing.
  const std::string dat = Dat(Game("Some Game (USA)", Rom("a.iso", kSize, kCrc, kMd5, kOtherSha1)) +
                              Game("Other Game (USA)", Rom("b.iso", kSize, kCrc, kMd5, kOtherSha1)));
  const size_t first = dat.find('\n') + 1, end = dat.rfind("</datafile>") + strlen("</datafile>");
  for (size_t cut = first; cut <= end; cut++) {
    const std::string path = Write("cut.dat", dat.substr(0, cut));
    char gameName[256], why[160];
    const int found = FindInDat(path.c_str(), kSize, Sums(), gameName, sizeof gameName, why, sizeof why);
    if (cut < end) {
      ASSERT_EQ(found, -1) << "cut after byte " << cut;
      ASSERT_EQ(std::string(why).rfind("not well-formed XML at line ", 0), 0u) << "cut after byte " << cut << ": " << why;
    } else {
      ASSERT_EQ(found, 0) << why;
    }
  }
}

TEST_F(RedumpDat, VerdictOverAFolder) {
  const std::string melee2 = "Super Smash Bros. Melee (Europe) (En,Fr,De,Es,It)";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // a name ending in '\\' is a folder
    DatVerdict verdict;
    const char *datFile, *gameName, *why;
  } cases[] = {
      {"no DAT", {{"readme.txt", kMatching}, {"x.data", kMatching}, {"folder.dat\\", ""}}, DAT_NONE_FOUND, "", "", ""},
      {"a bad DAT and a matching one", {{"a.dat", kNotXml}, {"b.dat", kMatching}}, DAT_VERIFIED, "b.dat",
       kMelee.c_str(), ""},
      {"only bad DATs", {{"b.dat", kMatching.substr(0, 300)}, {"a.dat", kNotXml}}, DAT_UNREADABLE, "a.dat", "",
       "not well-formed XML at line 1"},
      {"a non-matching DAT and a bad one", {{"a.dat", kNotMatching}, {"b.dat", kNotXml}}, DAT_UNREADABLE, "b.dat", "",
       "not well-formed XML at line 1"},
      {"only non-matching DATs", {{"a.dat", kNotMatching}, {"B.DAT", kNotMatching}}, DAT_NOT_LISTED, "", "", ""},
      {"two matching DATs: the first by name",
       {{"b.dat", kMatching}, {"A.dat", Dat(Game(melee2, Rom("m.iso", kSize, kCrc, kMd5, kSha1)))}}, DAT_VERIFIED,
       "A.dat", melee2.c_str(), ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string sub = "case" + std::to_string(n++);
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\" + sub).c_str(), NULL));
    for (const auto& file : c.files) {
      if (file.first.back() == '\\')
        CreateDirectoryA((folder_ + "\\" + sub + "\\" + file.first).c_str(), NULL);
      else
        Write(sub + "\\" + file.first, file.second);
    }
    DatResult result;
    CheckRedump((folder_ + "\\" + sub).c_str(), kSize, Sums(), &result);
    EXPECT_EQ(result.verdict, c.verdict) << c.what;
    EXPECT_STREQ(result.datFile, c.datFile) << c.what;
    EXPECT_STREQ(result.gameName, c.gameName) << c.what;
    EXPECT_STREQ(result.why, c.why) << c.what;
  }
  DatResult result;
  CheckRedump((folder_ + "\\no such folder").c_str(), kSize, Sums(), &result);
  EXPECT_EQ(result.verdict, DAT_NONE_FOUND);
}

DatResult Result(DatVerdict verdict, const char* gameName, const char* datFile, const char* why) {
  DatResult result = {};
  result.verdict = verdict;
  snprintf(result.gameName, sizeof result.gameName, "%s", gameName);
  snprintf(result.datFile, sizeof result.datFile, "%s", datFile);
  snprintf(result.why, sizeof result.why, "%s", why);
  return result;
}

TEST(RedumpVerdict, Line) {
  const struct {
    DatResult result;
    const char* line;
  } cases[] = {
      {Result(DAT_VERIFIED, "ゼルダの伝説 風のタクト (Japan)", "GameCube.dat", ""),
       "Redump: verified · ゼルダの伝説 風のタクト (Japan)"},
      {Result(DAT_NOT_LISTED, "", "", ""), "Redump: not in the DAT (no known good dump matches)"},
      {Result(DAT_NONE_FOUND, "", "", ""), "Redump: no DAT found beside the program"},
      {Result(DAT_UNREADABLE, "", "Nintendo - GameCube.dat", "not well-formed XML at line 12"),
       "Redump: cannot read Nintendo - GameCube.dat: not well-formed XML at line 12"},
  };
  for (const auto& c : cases) {
    char line[512];
    FormatVerdictLine(c.result, line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
  const DatResult verified = cases[0].result;
  ExpectCutCleanlyAtEverySize([&](char* out, size_t size) { FormatVerdictLine(verified, out, size); }, cases[0].line);
}

}  // namespace
