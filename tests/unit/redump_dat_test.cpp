// The Redump check over DAT files written by the test into a folder of its own: serials and
// versions, what matches a dump, the disc's candidates and the verdict they give, what a DAT that
// cannot be read reports, the verdict over a folder and its log line.

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/unit/text_cut.h"
#include "test_system.h"
#include "verify/redump_dat.h"

namespace {

// The dump looked for: a GameCube image's size and made-up checksums.
const uint64_t kSize = 1459978240;
// The expected checksums are lower-case hex as a DAT lists them. Sums() turns them into the binary
// DiscChecksums the lookup compares, so both sides come from the same text.
const char kCrc[] = "0a1b2c3d";
const char kMd5[] = "00112233445566778899aabbccddeeff";
const char kSha1[] = "0123456789abcdef0123456789abcdef01234567";
// The window's way to the DATs, which a verdict without any names.
const char kWindowDats[] = "File > Get Redump DATs\u2026";
// This differs from kSha1 only in its last digit. A rom with it matches size, CRC32 and MD5 and
// fails on SHA-1 alone, which every "not matching" and bad-dump case relies on.
const char kOtherSha1[] = "0123456789abcdef0123456789abcdef01234568";

// Reads count bytes from 2 × count hex digits, two digits at a time in base 16; hex must hold at
// least that many characters.
void FromHex(const char* hex, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; i++) out[i] = (uint8_t)std::stoul(std::string(hex + 2 * i, 2), nullptr, 16);
}

// The CRC32 is taken as one number, while MD5 and SHA-1 are filled byte by byte. The arrays' sizes
// decide how many digits are read, so kMd5 and kSha1 must hold twice that many.
DiscChecksums Sums() {
  DiscChecksums sums;
  sums.crc32 = (uint32_t)std::stoul(kCrc, nullptr, 16);
  FromHex(kMd5, sums.md5, sizeof sums.md5);
  FromHex(kSha1, sums.sha1, sizeof sums.sha1);
  return sums;
}

// A rom element; a null value leaves its attribute out.
std::string Rom(const char* name, uint64_t size, const char* crc, const char* md5, const char* sha1) {
  // The size is written in decimal, and the attributes follow in the order crc, md5, sha1.
  std::string rom = std::string("\t\t<rom name=\"") + name + "\" size=\"" + std::to_string(size) + "\"";
  if (crc) rom += std::string(" crc=\"") + crc + "\"";
  if (md5) rom += std::string(" md5=\"") + md5 + "\"";
  if (sha1) rom += std::string(" sha1=\"") + sha1 + "\"";
  return rom + "/>\n";
}

// A game as Redump lists it; a serial,version DAT adds <serial> and, where there is one, <version>.
std::string Game(const std::string& name, const std::string& roms, const char* serial = nullptr,
                 const char* version = nullptr) {
  // The description repeats the name. Serial and version go after it and before the roms; one case
  // builds the other order by hand.
  std::string game = "\t<game name=\"" + name + "\">\n\t\t<category>Games</category>\n\t\t<description>" + name +
                     "</description>\n";
  if (serial) game += std::string("\t\t<serial>") + serial + "</serial>\n";
  if (version) game += std::string("\t\t<version>") + version + "</version>\n";
  return game + roms + "\t</game>\n";
}

const char kRedumpDoctype[] =
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n";

// A DAT laid out as Redump's: the game list starts on line 13.
std::string Dat(const std::string& games, const std::string& doctype = kRedumpDoctype,
                const std::string& system = "Nintendo - GameCube") {
  return "<?xml version=\"1.0\"?>\n" + doctype +
         "<datafile>\n"
         "\t<header>\n"
         "\t\t<name>" + system + "</name>\n"
         "\t\t<description>" + system + " - Discs (2042) (2024-05-01 12-00-00)</description>\n"
         "\t\t<version>2024-05-01 12-00-00</version>\n"
         "\t\t<date>2024-05-01 12-00-00</date>\n"
         "\t\t<author>redump.org</author>\n"
         "\t\t<homepage>redump.org</homepage>\n"
         "\t\t<url>http://redump.org/</url>\n"
         "\t</header>\n" +
         games + "</datafile>\n";
}

// `dat` with its header's `element` (date or version) saying `value` instead; "" leaves it out.
std::string WithHeader(std::string dat, const std::string& element, const std::string& value) {
  const std::string open = "\t\t<" + element + ">", close = "</" + element + ">\n";
  // The first "\t\t<element>" is the header's, because the header comes before any game's
  // <version> with the same indent. The element must be present: a missing one gives npos and no
  // valid range.
  const size_t at = dat.find(open), end = dat.find(close, at) + close.size();
  // An empty value removes the whole line, its newline included.
  return dat.replace(at, end - at, value.empty() ? "" : open + value + close);
}

const std::string kMelee = "Super Smash Bros. Melee (USA) (Rev 2)";
const std::string kMatching = Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, kSha1)));
const std::string kNotMatching = Dat(Game(kMelee, Rom("Melee.iso", kSize, kCrc, kMd5, kOtherSha1)));
// Not XML at all, so a reader fails on its first line.
const std::string kNotXml = "clrmamepro (\n\tname \"Nintendo - GameCube\"\n)\n";

// Each test gets a temporary folder of its own, created in SetUp and removed with everything in it
// in TearDown.
class RedumpDat : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewTempFolder("kavrel-dat-test"); }
  void TearDown() override { RemoveTree(folder_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = InFolder(folder_, name);
    WriteTestFile(path, content);
    return path;
  }

  // Writes `files` into a new sub-folder and returns its path. A name ending in '/' is a folder.
  std::string WriteFolder(const std::vector<std::pair<std::string, std::string>>& files) {
    // The count makes every WriteFolder call a new sub-folder, so cases in one test never see each
    // other's files.
    const std::string sub = "case" + std::to_string(folders_++);
    const std::string folder = InFolder(folder_, sub);
    MakeFolders(folder);
    for (const auto& file : files) {
      // A trailing '/' makes a folder, so a folder named like a DAT can be shown to be passed
      // over.
      if (file.first.back() == '/')
        MakeFolders(InFolder(folder, file.first.substr(0, file.first.size() - 1)));
      else
        WriteTestFile(InFolder(folder, file.first), file.second);
    }
    return folder;
  }

  std::string folder_;
  // The number of sub-folders made so far in this test.
  int folders_ = 0;
};

// What a DAT alone says of a dump known only by its checksums: 1 verified (gameName filled), 0 not
// listed, -1 unreadable (why filled).
int FindInDat(const std::string& path, char* gameName, size_t gameNameSize, char* why, size_t whySize) {
  RedumpLookup lookup;
  // An empty DiscIdentity names no game, so no serial can make the disc a candidate and only
  // checksums decide.
  BeginLookup(&lookup, DiscIdentity{}, kSize);
  // Cleared before reading, so an unreadable DAT leaves "" and never the caller's earlier text.
  snprintf(gameName, gameNameSize, "%s", "");
  if (ReadDat(path.c_str(), &lookup, why, whySize) < 0) return -1;
  DatResult result;
  JudgeDump(lookup, kSize, Sums(), &result);
  snprintf(gameName, gameNameSize, "%s", result.gameName);
  return result.verdict == DAT_VERIFIED ? 1 : 0;
}

TEST_F(RedumpDat, WhatMatches) {
  // Were the DOCTYPE's system id fetched, this file would make the DAT unreadable.
  Write("logiqx.dtd", "this is no DTD <!ENTITY");
  // Traced from the cases: a rom without CRC32 or MD5 can still verify, but one without SHA-1
  // never does, and any listed checksum that differs rules the rom out.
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
  // Each case writes a file of its own name, so no case reads another's DAT.
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = Write("case" + std::to_string(n++) + ".dat", c.dat);
    // Both buffers start as "junk", so the checks show that FindInDat writes gameName on every
    // path.
    char gameName[256] = "junk", why[160] = "junk";
    EXPECT_EQ(FindInDat(path, gameName, sizeof gameName, why, sizeof why), c.found)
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
    EXPECT_EQ(FindInDat(path, gameName, sizeof gameName, why, sizeof why), -1) << c.what;
    EXPECT_STREQ(why, c.why) << c.what;
  }
  char gameName[256], why[160];
  // A DAT that does not exist is unreadable too, with its own reason.
  EXPECT_EQ(FindInDat(InFolder(folder_, "missing.dat"), gameName, sizeof gameName, why, sizeof why), -1);
  EXPECT_STREQ(why, "cannot be opened");
}

TEST_F(RedumpDat, ADatCutShortAnywhereIsUnreadable) {
  // From the line after the XML declaration on: Wine's XmlLite aborts the process on a file that
  // ends inside it or right after it. Up to the end tag of <datafile>: what follows may be missing.
  const std::string dat = Dat(Game("Some Game (USA)", Rom("a.iso", kSize, kCrc, kMd5, kOtherSha1)) +
                              Game("Other Game (USA)", Rom("b.iso", kSize, kCrc, kMd5, kOtherSha1)));
  // The first cut keeps the XML declaration line whole. end lies just past "</datafile>", so the
  // final cut drops only the trailing newline.
  const size_t first = dat.find('\n') + 1, end = dat.rfind("</datafile>") + strlen("</datafile>");
  // One file is rewritten for each byte of the DAT, so every possible break is tried.
  for (size_t cut = first; cut <= end; cut++) {
    const std::string path = Write("cut.dat", dat.substr(0, cut));
    char gameName[256], why[160];
    const int found = FindInDat(path, gameName, sizeof gameName, why, sizeof why);
    if (cut < end) {
      ASSERT_EQ(found, -1) << "cut after byte " << cut;
      // rfind with position 0 only tests whether why starts with the prefix, whatever line number
      // follows.
      ASSERT_EQ(std::string(why).rfind("not well-formed XML at line ", 0), 0u) << "cut after byte " << cut << ": " << why;
    } else {
      // Cut right after "</datafile>", the DAT reads, and its roms all carry kOtherSha1, so the
      // dump is not listed.
      ASSERT_EQ(found, 0) << why;
    }
  }
}

// The verdict on the dump over the DATs of `folder`, for `disc`.
DatResult JudgeFolder(const std::string& folder, const DiscIdentity& disc, RedumpLookup* lookup) {
  // The lookup belongs to the caller, so a test can inspect its candidates after the verdict.
  BeginLookup(lookup, disc, kSize);
  ReadDatFolder(folder.c_str(), lookup);
  DatResult result;
  JudgeDump(*lookup, kSize, Sums(), &result);
  return result;
}

// datFile and why are filled only for an unreadable verdict. A match wins over an unreadable DAT,
// and an unreadable DAT wins over "not listed".
TEST_F(RedumpDat, VerdictOverAFolder) {
  const std::string melee2 = "Super Smash Bros. Melee (Europe) (En,Fr,De,Es,It)";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    DatVerdict verdict;
    const char *datFile, *gameName, *why;
  } cases[] = {
      {"no DAT", {{"readme.txt", kMatching}, {"x.data", kMatching}, {"folder.dat/", ""}}, DAT_NONE_FOUND, "", "", ""},
      {"a bad DAT and a matching one", {{"a.dat", kNotXml}, {"b.dat", kMatching}}, DAT_VERIFIED, "", kMelee.c_str(),
       ""},
      {"only bad DATs", {{"b.dat", kMatching.substr(0, 300)}, {"a.dat", kNotXml}}, DAT_UNREADABLE, "a.dat", "",
       "not well-formed XML at line 1"},
      {"a non-matching DAT and a bad one", {{"a.dat", kNotMatching}, {"b.dat", kNotXml}}, DAT_UNREADABLE, "b.dat", "",
       "not well-formed XML at line 1"},
      // A DAT that breaks off lists nothing, not even what came before the break.
      {"a match in a DAT cut short", {{"a.dat", kMatching.substr(0, kMatching.find("</game>"))}}, DAT_UNREADABLE,
       "a.dat", "", "not well-formed XML at line 16"},
      {"only non-matching DATs", {{"a.dat", kNotMatching}, {"B.DAT", kNotMatching}}, DAT_NOT_LISTED, "", "", ""},
      {"two matching DATs: the first by name",
       {{"b.dat", kMatching}, {"A.dat", Dat(Game(melee2, Rom("m.iso", kSize, kCrc, kMd5, kSha1)))}}, DAT_VERIFIED, "",
       melee2.c_str(), ""},
  };
  for (const auto& c : cases) {
    RedumpLookup lookup;
    const DatResult result = JudgeFolder(WriteFolder(c.files), DiscIdentity{}, &lookup);
    EXPECT_EQ(result.verdict, c.verdict) << c.what;
    EXPECT_STREQ(result.datFile, c.datFile) << c.what;
    EXPECT_STREQ(result.gameName, c.gameName) << c.what;
    EXPECT_STREQ(result.why, c.why) << c.what;
  }
  RedumpLookup lookup;
  // A folder that does not exist counts as one without DATs, not as an error.
  EXPECT_EQ(JudgeFolder(InFolder(folder_, "no such folder"), DiscIdentity{}, &lookup).verdict, DAT_NONE_FOUND);
}

// A DAT comes from the network: no entity its DTD declares is expanded into what is read, and
// nothing the DAT names outside itself is ever read. A billion laughs leaves the DAT unreadable
// (never a name of gigabytes, nor a hang); a serial taken from a file beside the DAT never makes
// the disc a candidate.
TEST_F(RedumpDat, EntitiesOfItsDtdChangeNothing) {
  // l0 is "lol" and each further entity is ten of the one before, so l9 would be 10^9 × "lol",
  // three gigabytes.
  std::string laughs = "<!DOCTYPE datafile [\n<!ENTITY l0 \"lol\">\n";
  for (int i = 1; i <= 9; i++) {
    std::string ten;
    for (int j = 0; j < 10; j++) ten += "&l" + std::to_string(i - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + ten + "\">\n";
  }
  laughs += "]>\n";
  // An external entity naming a file beside the DAT; a serial read from it would make the disc a
  // candidate.
  const std::string outside = "<!DOCTYPE datafile [\n<!ENTITY serial SYSTEM \"serial.txt\">\n]>\n";
  DiscIdentity melee = {};
  melee.kind = DISC_GAMECUBE;
  // Seven bytes copy the six characters and their NUL.
  memcpy(melee.gameId, "GALE01", 7);
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"a billion laughs in the game's name",
       {{"a.dat", Dat(Game("Melee &l9;", Rom("m.iso", kSize, kCrc, kMd5, kSha1), "DL-DOL-GALE-0-USA"), laughs)}}},
      {"the serial from a file beside the DAT",
       {{"a.dat", Dat(Game(kMelee, Rom("m.iso", kSize, kCrc, kMd5, kOtherSha1), "&serial;"), outside)},
        {"serial.txt", "DL-DOL-GALE-0-USA"}}},
  };
  for (const auto& c : cases) {
    RedumpLookup lookup;
    const DatResult result = JudgeFolder(WriteFolder(c.files), melee, &lookup);
    EXPECT_TRUE(lookup.candidates.empty()) << c.what;
    EXPECT_NE(result.verdict, DAT_VERIFIED) << c.what;
    EXPECT_NE(result.verdict, DAT_BAD_DUMP) << c.what;
    // No part of an expanded entity may reach the game name.
    EXPECT_EQ(std::string(result.gameName).find("lollol"), std::string::npos) << c.what;
  }
}

// Traced: in "DL-DOL-GALE-0-USA" the dash at index 2 comes too early, the one at index 6 is taken,
// GALE follows it, and the digit after the next dash is the disc. A missing disc number counts as
// disc 0.
TEST(RedumpSerial, GameIdAndDiscNumber) {
  const struct {
    const char* serial;
    bool parsed;
    const char* gameId;
    int discNumber;
  } cases[] = {
      {"DL-DOL-GALE-0-USA", true, "GALE", 0},
      {"DL-DOL-GKDE-1-USA", true, "GKDE", 1},
      {"RVL-RSBE-USA", true, "RSBE", 0},
      {"RVLE-SBSE-USA-B0", true, "SBSE", 0},  // the dash at the 4th character counts
      {"DL-DOL-GALE", true, "GALE", 0},
      {"DL-DOL-GALE-", true, "GALE", 0},
      {"RVL-RSB", false, "", 0},
      {"DL-DOLGALE", false, "", 0},  // no dash at or past the 4th character
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    // The disc number starts at -1, so a parse that gives 0 must have set it.
    DatSerial serial = {"", -1};
    EXPECT_EQ(ParseSerial(c.serial, &serial), c.parsed) << c.serial;
    if (!c.parsed) continue;
    EXPECT_STREQ(serial.gameId, c.gameId) << c.serial;
    EXPECT_EQ(serial.discNumber, c.discNumber) << c.serial;
  }
}

TEST(RedumpSerial, RevisionFromVersion) {
  const struct {
    const char* version;
    int revision;
  } cases[] = {{"Rev 2", 2}, {"v1.02", 2}, {"v1.10", 10}, {"Rev 1", 1}, {"", 0}, {"Rev A", 0}, {"12", 12}};
  for (const auto& c : cases) EXPECT_EQ(ParseVersion(c.version), c.revision) << c.version;
}

DiscIdentity Disc(DiscKind kind, const char* gameId, int discNumber, int revision) {
  DiscIdentity disc = {};
  disc.kind = kind;
  // snprintf cuts the ID to the array and keeps it terminated.
  snprintf(disc.gameId, sizeof disc.gameId, "%s", gameId);
  disc.discNumber = discNumber;
  disc.revision = revision;
  return disc;
}

// A disc is the game when any serial in the comma-separated list has its first four ID characters
// and its disc number, and its revision equals the version's. The last two ID characters play no
// part. Revision 0x31 matches "Rev 1" for GALK01, but 0x30 is no revision 0 for GALE01. An unknown
// kind matches nothing.
TEST(RedumpSerial, WhichGameIsTheDisc) {
  const struct {
    const char* what;
    DiscIdentity disc;
    const char *serials, *version;
    bool is;
  } cases[] = {
      {"game ID, disc and revision", Disc(DISC_GAMECUBE, "GALE01", 0, 2), "DL-DOL-GALE-0-USA", "Rev 2", true},
      {"the maker code is no part of it", Disc(DISC_GAMECUBE, "GALE8P", 0, 2), "DL-DOL-GALE-0-USA", "Rev 2", true},
      {"another revision", Disc(DISC_GAMECUBE, "GALE01", 0, 1), "DL-DOL-GALE-0-USA", "Rev 2", false},
      {"no version is revision 0", Disc(DISC_WII, "RSBE01", 0, 0), "RVL-RSBE-USA", "", true},
      {"another game", Disc(DISC_WII, "RSBP01", 0, 0), "RVL-RSBE-USA", "", false},
      {"the second disc", Disc(DISC_GAMECUBE, "GKDE01", 1, 0), "DL-DOL-GKDE-1-USA", "", true},
      {"the first disc of a two-disc game", Disc(DISC_GAMECUBE, "GKDE01", 0, 0), "DL-DOL-GKDE-1-USA", "", false},
      {"the second of several serials", Disc(DISC_GAMECUBE, "GALP01", 0, 0), "DL-DOL-GALE-0-USA, DL-DOL-GALP-0-EUR",
       "", true},
      {"a Korean revision counted from 0x30", Disc(DISC_GAMECUBE, "GALK01", 0, 0x31), "DL-DOL-GALK-0-KOR", "Rev 1",
       true},
      {"0x30 is no revision 0 elsewhere", Disc(DISC_GAMECUBE, "GALE01", 0, 0x30), "DL-DOL-GALE-0-USA", "", false},
      {"no serial", Disc(DISC_GAMECUBE, "GALE01", 0, 0), "", "", false},
      {"a disc without a header", Disc(DISC_UNKNOWN, "GALE01", 0, 0), "DL-DOL-GALE-0-USA", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(GameIsDisc(c.serials, c.version, c.disc), c.is) << c.what;
}

// The disc looked up in the DATs of a folder: its candidates' line at block 0, the verdict on the
// dump (kSize bytes, Sums()) at the end.
TEST_F(RedumpDat, CandidatesAndVerdict) {
  const DiscIdentity melee = Disc(DISC_GAMECUBE, "GALE01", 0, 2);
  const std::string good = Rom("m.iso", kSize, kCrc, kMd5, kSha1), other = Rom("m.iso", kSize, kCrc, kMd5, kOtherSha1);
  // Same serial but Rev 0, so the Rev 2 disc does not take it as a candidate.
  const std::string rev0 = Game("Super Smash Bros. Melee (USA)", other, "DL-DOL-GALE-0-USA", "Rev 0");
  const std::string rev2 = Game(kMelee, good, "DL-DOL-GALE-0-USA", "Rev 2");
  // A candidate by serial and version whose rom holds other checksums: the bad-dump case.
  const std::string rev2Bad = Game(kMelee, other, "DL-DOL-GALE-0-USA, DL-DOL-GALE-0-CAN", "Rev 2");
  // Its serial names another game, so the disc has no candidate here.
  const std::string unknown = Dat(Game("Other (USA)", other, "DL-DOL-GOTE-0-USA"));
  const char kNotInTheDat[] = "Redump: not in the DAT of 2024-05-01 (no known good dump matches)";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // entry is "" where no candidate exists, and FormatEntryLine must then return 0.
    const char *entry, *verdict;
  } cases[] = {
      {"verified", {{"gc.dat", Dat(rev0 + rev2)}}, "Redump entry: Super Smash Bros. Melee (USA) (Rev 2)",
       "Redump: verified \u00B7 Super Smash Bros. Melee (USA) (Rev 2)"},
      {"serial and version after the rom",
       {{"gc.dat", Dat("\t<game name=\"Melee\">\n" + good + "\t\t<serial>DL-DOL-GALE-0-USA</serial>\n"
                       "\t\t<version>Rev 2</version>\n\t</game>\n")}},
       "Redump entry: Melee", "Redump: verified \u00B7 Melee"},
      {"bad dump", {{"gc.dat", Dat(rev0 + rev2Bad)}}, "Redump entry: Super Smash Bros. Melee (USA) (Rev 2)",
       "Redump: bad dump \u00B7 Super Smash Bros. Melee (USA) (Rev 2) has other checksums"},
      {"several candidates",
       {{"gc.dat", Dat(rev2Bad + Game("Melee (USA) (Alt)", other, "DL-DOL-GALE-0-USA", "Rev 2") +
                       Game("Melee (USA) (Alt 2)", other, "DL-DOL-GALE-0-USA", "v1.02"))}},
       "Redump entry: Super Smash Bros. Melee (USA) (Rev 2) and 2 more",
       "Redump: bad dump \u00B7 Super Smash Bros. Melee (USA) (Rev 2) has other checksums"},
      {"the same game in two DATs", {{"a.dat", Dat(rev2Bad)}, {"b.dat", Dat(rev2Bad)}},
       "Redump entry: Super Smash Bros. Melee (USA) (Rev 2)",
       "Redump: bad dump \u00B7 Super Smash Bros. Melee (USA) (Rev 2) has other checksums"},
      {"the checksums of another game's entry",
       {{"gc.dat", Dat(rev2Bad + Game("Other (USA)", good, "DL-DOL-GOTE-0-USA"))}},
       "Redump entry: Super Smash Bros. Melee (USA) (Rev 2)", "Redump: verified \u00B7 Other (USA)"},
      {"an unknown disc", {{"gc.dat", unknown}}, "", kNotInTheDat},
      {"an unknown disc: the newest DAT's date",
       {{"a.dat", WithHeader(unknown, "date", "2026-11-30 08-00-00")}, {"b.dat", unknown}}, "",
       "Redump: not in the DAT of 2026-11-30 (no known good dump matches)"},
      {"a DAT without a date: its version's",
       {{"gc.dat", WithHeader(WithHeader(unknown, "date", ""), "version", "2023-01-02 00-00-00")}}, "",
       "Redump: not in the DAT of 2023-01-02 (no known good dump matches)"},
      {"a DAT with neither", {{"gc.dat", WithHeader(WithHeader(unknown, "date", ""), "version", "")}}, "",
       "Redump: not in the DAT (no known good dump matches)"},
      {"no serials, no match", {{"gc.dat", kNotMatching}}, "",
       "Redump: not in the DAT of 2024-05-01 (no known good dump matches) \u00B7 a DAT without serials cannot tell a "
       "bad dump from an unknown disc"},
      {"no serials, a match", {{"gc.dat", kMatching}}, "", "Redump: verified \u00B7 Super Smash Bros. Melee (USA) (Rev 2)"},
      {"an old DAT without serials beside one with them",
       {{"gc.dat", Dat(Game("Other (USA)", other, "DL-DOL-GOTE-0-USA"))}, {"old.dat", kNotMatching}}, "",
       kNotInTheDat},
      // Nor does the other console's DAT give the date.
      {"no serials in the other console's DAT",
       {{"gc.dat", unknown},
        {"wii.dat", WithHeader(Dat(Game("Wii Game (USA)", other), kRedumpDoctype, "Nintendo - Wii"), "date",
                               "2026-11-30 08-00-00")}},
       "", kNotInTheDat},
      {"candidates beside a DAT that cannot be read", {{"a.dat", kNotXml}, {"b.dat", Dat(rev2Bad)}},
       "Redump entry: Super Smash Bros. Melee (USA) (Rev 2)",
       "Redump: bad dump \u00B7 Super Smash Bros. Melee (USA) (Rev 2) has other checksums"},
  };
  for (const auto& c : cases) {
    RedumpLookup lookup;
    const DatResult result = JudgeFolder(WriteFolder(c.files), melee, &lookup);
    char entry[512], verdict[512];
    EXPECT_EQ(FormatEntryLine(lookup, entry, sizeof entry), c.entry[0] ? 1 : 0) << c.what;
    EXPECT_STREQ(entry, c.entry) << c.what;
    // Each program passes its own way to the DATs, which only the no-DAT line shows.
    FormatVerdictLine(result, kWindowDats, verdict, sizeof verdict);
    EXPECT_STREQ(verdict, c.verdict) << c.what;
  }
}

// Builds a verdict by hand, with each text copied, cut to its array and terminated.
DatResult Result(DatVerdict verdict, const char* gameName, const char* datFile, const char* why,
                 const char* datDate = "") {
  DatResult result = {};
  result.verdict = verdict;
  snprintf(result.gameName, sizeof result.gameName, "%s", gameName);
  snprintf(result.datFile, sizeof result.datFile, "%s", datFile);
  snprintf(result.why, sizeof result.why, "%s", why);
  snprintf(result.datDate, sizeof result.datDate, "%s", datDate);
  return result;
}

TEST(RedumpVerdict, Line) {
  // Each program names its own way to the DATs.
  const struct {
    DatResult result;
    const char* datsCommand;
    const char* line;
  } cases[] = {
      {Result(DAT_VERIFIED, "ゼルダの伝説 風のタクト (Japan)", "GameCube.dat", ""), kWindowDats,
       "Redump: verified · ゼルダの伝説 風のタクト (Japan)"},
      {Result(DAT_NOT_LISTED, "", "", "", "2022-05-22"), kWindowDats,
       "Redump: not in the DAT of 2022-05-22 (no known good dump matches)"},
      {Result(DAT_NONE_FOUND, "", "", ""), kWindowDats, "Redump: no DAT found (File > Get Redump DATs\u2026 fetches them)"},
      {Result(DAT_NONE_FOUND, "", "", ""), "kavrel dats", "Redump: no DAT found (kavrel dats fetches them)"},
      {Result(DAT_UNREADABLE, "", "Nintendo - GameCube.dat", "not well-formed XML at line 12"), kWindowDats,
       "Redump: cannot read Nintendo - GameCube.dat: not well-formed XML at line 12"},
  };
  for (const auto& c : cases) {
    char line[512];
    FormatVerdictLine(c.result, c.datsCommand, line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
  // Cases 0 and 2 hold characters of several UTF-8 bytes (the Japanese name and the ellipsis), so
  // their full lines are the text checked at every buffer size.
  for (int i : {0, 2}) {  // the lines with characters of several bytes
    // A local copy gives the lambda something to capture by reference for the whole call.
    const DatResult result = cases[i].result;
    ExpectCutCleanlyAtEverySize([&](char* out, size_t size) { FormatVerdictLine(result, kWindowDats, out, size); },
                                cases[i].line);
  }
}

}  // namespace
