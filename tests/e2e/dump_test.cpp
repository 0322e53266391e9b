// Knowing what was dumped: the disc named from block 0, the wrong kind of disc stopped at once,
// the checksums and the Redump verdict of a finished image, and the dump record beside it.
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "extraction.h"
#include "version.h"

namespace kavrel_test {
namespace {

const char kUnknownDiscLine[] = "Warning: the disc has no GameCube or Wii header; extracting it as chosen";

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A Wii DAT that lists the simulator's Wii disc at `size` bytes.
std::string WiiDat(const char* size) {
  return Dat(Game("Kavrel Test Disc (USA)", Rom(size, kOtherDisc), "RVL-RKDE-USA"), "Nintendo - Wii");
}

using ExtractDump = ExtractionTest;

// A whole GameCube disc: its line as soon as block 0 is in, its checksums at the end (the same as
// md5sum, sha1sum and zlib.crc32 give for the file), and a record beside the image saying it all.
// Folder and file are named in Japanese, which no Western code page holds: the save dialog's
// choice is the path the image, its record and the record's text get.
TEST_F(ExtractDump, WholeGameCubeDiscIsNamedHashedAndRecorded) {
  ASSERT_TRUE(Launch("record=off;damage=5:data"));
  ConnectOk();
  const std::string folder = PathInFolder("ゲーム 保存");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string image = folder + "\\ゼルダの伝説.iso";
  const std::string record = folder + "\\ゼルダの伝説-dumpinfo.txt";
  StartExtraction(kGameCube, image);
  ASSERT_TRUE(WaitFinished(120000));

  std::vector<std::string> expected = {kStatusLine[kGameCube], "Resending Packet 5", kPleaseWait};
  std::vector<std::string> dump = DumpLines(kGameCube, kGameCubeSums, kWindowNoDatLine);
  expected.insert(expected.end(), dump.begin(), dump.end());
  EXPECT_EQ(WithoutFinished(LogLines()), expected);
  EXPECT_TRUE(ImageHolds(image, kGameCube, kGameCubePackets, kGameCubeTail));

  std::vector<std::string> lines = FileLines(record);
  ASSERT_EQ(lines.size(), 13u) << "no record, or not the whole record, at " << record;
  EXPECT_EQ(lines[0], "Kavrel DVD Extract Tool " KAVREL_VERSION_TEXT);
  EXPECT_EQ(lines[1].rfind("Date: 20", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Method: Gamecube Game");
  EXPECT_EQ(lines[3], kDiscLine[kGameCube]);
  EXPECT_EQ(lines[4], "Image: ゼルダの伝説.iso");
  EXPECT_EQ(lines[5], "Size: 1459978240 bytes");
  EXPECT_EQ(lines[6], "CRC32: " + kGameCubeSums.crc32);
  EXPECT_EQ(lines[7], "MD5: " + kGameCubeSums.md5);
  EXPECT_EQ(lines[8], "SHA-1: " + kGameCubeSums.sha1);
  EXPECT_EQ(lines[9].rfind("Extraction time: ", 0), 0u) << lines[9];
  EXPECT_NE(lines[10].find(" MB/s"), std::string::npos) << lines[10];
  EXPECT_EQ(lines[11], "Resends: 1");
  EXPECT_EQ(lines[12], kWindowNoDatLine);
  EXPECT_EQ(FileSize(record + ".part"), -1) << "the temporary record was left behind";
  printf("image: %s\nrecord: %s\n", image.c_str(), record.c_str());
  for (const std::string& line : lines) printf("  %s\n", line.c_str());
  printf("log:\n");
  for (const std::string& line : LogLines()) printf("  %s\n", line.c_str());
}

// The Redump check with the DATs beside the program. A DAT that lists the disc's serial names it as
// soon as block 0 is in; at the end the dump is verified (checksums listed, here among other roms
// of the same game and with an entity in the game's name), a bad dump (the disc listed with other
// checksums), or not in the DAT; a DAT without serials says it cannot tell the last two apart, and
// one that cannot be read says why. A bad DAT never turns the finished extraction into a failure.
// A DAT named in Japanese is read, and named in the log, like any other.
TEST_F(ExtractDump, RedumpEntryAndVerdictFromTheDatsBesideTheProgram) {
  ASSERT_TRUE(Launch("record=off", Layout::InTestFolder));
  ConnectOk();
  const char kSerial[] = "DL-DOL-GKDE-0-USA";
  const std::string matching = Dat(Game("Kavrel Test Disc (USA) &amp; Friends",
                                        Rom("1459978240", kOtherDisc) + Rom("1459978240", kGameCubeSums), kSerial));
  const std::string notListed = Dat(Game("Kavrel Test Disc (Europe)", Rom("1459978240", kOtherDisc)));
  struct Step {
    const char* what;
    std::vector<std::pair<const char*, std::string>> dats;
    std::string entry, verdict;
  } steps[] = {
      {"a DAT that lists the dump",
       {{"ゲームキューブ.dat", matching}, {"Other.dat", Dat(Game("Other Disc (USA)", Rom("1459978240", kOtherDisc),
                                                          "DL-DOL-GOTE-0-USA"))}},
       "Redump entry: Kavrel Test Disc (USA) & Friends", "Redump: verified \u00B7 Kavrel Test Disc (USA) & Friends"},
      {"a DAT that lists the disc with other checksums",
       {{"GameCube.dat", Dat(Game("Kavrel Test Disc (USA)", Rom("1459978240", kOtherDisc), kSerial) +
                             Game("Kavrel Test Disc (USA) (Alt)", Rom("1459978240", kOtherDisc), kSerial))}},
       "Redump entry: Kavrel Test Disc (USA) and 1 more",
       "Redump: bad dump \u00B7 Kavrel Test Disc (USA) has other checksums"},
      {"a DAT with serials without the disc",
       {{"GameCube.dat", Dat(Game("Other Disc (USA)", Rom("1459978240", kOtherDisc), "DL-DOL-GOTE-0-USA"))}}, "",
       "Redump: not in the DAT of 2026-12-01 (no known good dump matches)"},
      {"a DAT without serials or the dump", {{"GameCube.dat", notListed}}, "",
       "Redump: not in the DAT of 2026-12-01 (no known good dump matches) \u00B7 a DAT without serials cannot tell a "
       "bad dump from an unknown disc"},
      {"a DAT cut short", {{"ゲームキューブ.dat", matching.substr(0, matching.size() / 2)}}, "",
       "Redump: cannot read ゲームキューブ.dat: not well-formed XML at line 3"},
  };
  int finished = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const char* name : {"GameCube.dat", "ゲームキューブ.dat", "Other.dat"}) DeleteFileA(PathInFolder(name).c_str());
    for (const auto& dat : step.dats) ASSERT_TRUE(WriteText(PathInFolder(dat.first), dat.second));
    const std::string image = PathInFolder("disc.iso");
    StartExtraction(kGameCube, image);
    if (!step.entry.empty()) {
      // The entry comes with block 0, long before the end.
      ASSERT_TRUE(WaitFor([&] { return Contains(Unwrapped(LogLines()), step.entry); }, 10000));
      const std::vector<std::string> log = LogLines();
      EXPECT_EQ(std::count(log.begin(), log.end(), kFinished), finished) << "the entry came only at the end";
    }
    // The finished extraction keeps its lines: the next one's come on top of them.
    finished++;
    // The list is read line by line while the program may still insert: a line can be read twice.
    // Only two equal reads in a row count.
    ASSERT_TRUE(WaitFor(
        [&] {
          std::vector<std::string> log = LogLines();
          return std::count(log.begin(), log.end(), kFinished) == finished && LogLines() == log;
        },
        120000));
    std::vector<std::string> log = WithoutFinished(LogLines());
    std::vector<std::string> expected = {kStatusLine[kGameCube], kPleaseWait};
    for (const std::string& line : DumpLines(kGameCube, kGameCubeSums, step.verdict, step.entry))
      expected.push_back(line);
    ASSERT_GE(log.size(), expected.size());
    log.resize(expected.size());  // the earlier extractions' lines follow
    EXPECT_EQ(log, expected);
    printf("%s: %s\n", step.what, expected.back().c_str());
    std::vector<std::string> record = FileLines(PathInFolder("disc-dumpinfo.txt"));
    ASSERT_FALSE(record.empty()) << "no record";
    EXPECT_EQ(record.back(), step.verdict) << "the record has the same verdict";
    ExpectNoMessageBox(200);
    DeleteFileA(image.c_str());
  }
}

// An extraction that replaces an image removes that image's record when it opens the file: if it
// then does not finish, no record describes what is left.
TEST_F(ExtractDump, RecordOfTheReplacedImageGoesEvenWhenTheNewExtractionFails) {
  ASSERT_TRUE(Launch("packets=50;tail=0;stall=7;timeout_cap_ms=300"));
  ConnectOk();
  const std::string image = PathInFolder("game.iso");
  const std::string record = PathInFolder("game-dumpinfo.txt");
  ASSERT_TRUE(WriteText(image, "the earlier image"));
  ASSERT_TRUE(WriteText(record, "the earlier image's record"));
  StartExtraction(kGameCube, image);
  ASSERT_TRUE(WaitFor([&] { return Contains(LogLines(), "Resending Packet 7"); }, 10000));
  EXPECT_EQ(FileSize(record), -1) << "the record of the replaced image is still there";
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
  EXPECT_EQ(FileSize(record), -1) << "a record was written for a stopped extraction";
}

// What block 0 says when it is not a plain retail header: a Japanese title in Shift-JIS shows as
// it is; a disc with neither console's magic word gets a warning and is extracted all the same.
struct HeaderCase {
  const char* name;
  const char* config;
  const char* line;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

const HeaderCase kHeaderCases[] = {
    {"ShiftJisTitle", "game_id=GZLJ01;revision=1;title_hex=835b838b835f82cc936090e020959782cc835e834e8367",
     "Disc: GZLJ01 \u00B7 \u30BC\u30EB\u30C0\u306E\u4F1D\u8AAC \u98A8\u306E\u30BF\u30AF\u30C8 \u00B7 disc 1 "
     "\u00B7 revision 1"},
    {"UnprintableBytes", "game_id=GK\x01" "E01;disc_number=1;title_hex=4b61760752656c", "Disc: GK?E01 \u00B7 Kav?Rel \u00B7 disc 2 \u00B7 revision 0"},
    {"NeitherMagicWord", "disc=none", kUnknownDiscLine},
};

class ExtractDiscHeader : public ExtractionTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ExtractDiscHeader, LineBelowTheExtractionsOwnAndTheTransferGoesOn) {
  const HeaderCase& c = GetParam();
  ASSERT_TRUE(Launch(std::string("packets=50;tail=0;stall=7;timeout_cap_ms=300;") + c.config));
  ConnectOk();
  StartExtraction(kGameCube, PathInFolder("disc.iso"));
  ASSERT_TRUE(WaitFor([&] { return Contains(LogLines(), "Resending Packet 7"); }, 10000)) << "the transfer stopped";
  std::vector<std::string> log = Unwrapped(LogLines());
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], kStatusLine[kGameCube]);
  EXPECT_EQ(log.back(), c.line) << "below the method, the resends and \"Please Wait\"";
  ExpectNoMessageBox(200);
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractDiscHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

// The other console's disc, or a Wii disc that a DAT beside the program lists at the other layer
// count's size: stopped right after block 0 as "Stop Extract" stops the console, the image (one
// block of the wrong disc) removed, and the box offers the method that fits. Answered No, the log
// is emptied and the program is idle.
struct WrongDiscCase {
  const char* name;
  const char* config;
  int method;
  const char* text;
  const char* datSize = nullptr;  // the size a Wii DAT beside the program lists the disc at
};
void PrintTo(const WrongDiscCase& c, std::ostream* os) { *os << c.name; }

const WrongDiscCase kWrongDiscCases[] = {
    {"WiiDiscAsGameCube", "disc=wii", kGameCube,
     "This is a Wii disc, but \"Gamecube Game\" was chosen. Extract it as \"Wii Single Layer\" now?"},
    {"GameCubeDiscAsWiiSingleLayer", "disc=gamecube", kWiiSingle,
     "This is a GameCube disc, but \"Wii Single Layer\" was chosen. Extract it as \"Gamecube Game\" now?"},
    {"GameCubeDiscAsWiiDualLayer", "disc=gamecube", kWiiDual,
     "This is a GameCube disc, but \"Wii Dual Layer\" was chosen. Extract it as \"Gamecube Game\" now?"},
    // Without the DAT these two would run on to the partition table, at block 4232.
    {"ListedDualLayerAsSingle", "wii_layout=dual", kWiiSingle,
     "This is a dual-layer Wii disc, but \"Wii Single Layer\" was chosen. Extract it as \"Wii Dual Layer\" now?",
     "8511160320"},
    {"ListedSingleLayerAsDual", "wii_layout=single", kWiiDual,
     "This is a single-layer Wii disc, but \"Wii Dual Layer\" was chosen. Extract it as \"Wii Single Layer\" now?",
     "4699979776"},
};

class ExtractWrongDisc : public ExtractionTest, public ::testing::WithParamInterface<WrongDiscCase> {};

TEST_P(ExtractWrongDisc, StoppedAfterBlockZeroAndAnsweredNo) {
  const WrongDiscCase& c = GetParam();
  ASSERT_TRUE(Launch(c.config, c.datSize ? Layout::InTestFolder : Layout::BesideSimulator));
  if (c.datSize) {
    ASSERT_TRUE(WriteText(PathInFolder("Wii.dat"), WiiDat(c.datSize)));
  }
  ConnectOk();
  const std::string image = PathInFolder("wrong.iso");
  StartExtraction(c.method, image);
  ExpectBoxAndDismiss(c.text, "Wrong Disc", IconKind::Error, nullptr, 10000, IDNO);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_EQ(MethodSelection(), c.method);
  EXPECT_EQ(FileSize(image), -1) << "the image of the wrong disc is still there";
  EXPECT_EQ(FileSize(PathInFolder("wrong-dumpinfo.txt")), -1);

  // The console heard the ACK of block 0, then the stop, after a purge; nothing more.
  char command[3];
  snprintf(command, sizeof command, "%02x", CommandByte(c.method));
  EXPECT_EQ(BytesSent(), (std::vector<std::string>{command, "aa", "ba"}));
  EXPECT_EQ(RecordTexts("CONSOLE ack"), std::vector<std::string>{"CONSOLE ack 0"});
  EXPECT_EQ(RecordTexts("CONSOLE stop at"), std::vector<std::string>{"CONSOLE stop at 1"});
  printf("%s: %d packet read, %d acknowledged, then the stop\n", c.name, CountCalls("FT_Read 61444"),
         CountCalls("CONSOLE ack"));
  std::vector<std::string> calls = FtCalls();
  auto stop = std::find(calls.begin(), calls.end(), "FT_Write ba -> 0 sent=1");
  ASSERT_NE(stop, calls.end());
  ASSERT_GE(stop - calls.begin(), 2);
  EXPECT_EQ(stop[-2], "FT_Purge 1 -> 0");
  EXPECT_EQ(stop[-1], "FT_Purge 2 -> 0");

  // Idle again: the next extraction starts.
  HWND dlg = OpenSaveDialog(c.method);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractWrongDisc, ::testing::ValuesIn(kWrongDiscCases),
                         [](const ::testing::TestParamInfo<WrongDiscCase>& i) { return std::string(i.param.name); });

// "Auto" and a disc with neither console's header: nothing tells its method, so the console is
// stopped after block 0 as for a wrong disc, the image removed, and a box says to choose the method.
// Nothing is left behind and the list keeps "Auto".
TEST_F(ExtractDump, AutoCannotTellADiscWithNeitherHeader) {
  ASSERT_TRUE(Launch("disc=none"));
  ConnectOk();
  const std::string image = PathInFolder("unknown.iso");
  StartExtraction(kAuto, image);
  ExpectBoxAndDismiss("Auto cannot tell which disc this is: it has neither a GameCube nor a Wii header. Choose its "
                      "method in the list and press \"Extract DVD\" again.",
                      "Unknown Disc", IconKind::Error, nullptr, 10000);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_EQ(MethodSelection(), kAuto);
  EXPECT_EQ(FileSize(image), -1) << "the image of the unknown disc is still there";
  EXPECT_EQ(FileSize(PathInFolder("unknown-dumpinfo.txt")), -1);
  EXPECT_EQ(BytesSent(), (std::vector<std::string>{"22", "aa", "ba"}));
  EXPECT_EQ(RecordTexts("CONSOLE stop at"), std::vector<std::string>{"CONSOLE stop at 1"});
  HWND dlg = OpenSaveDialog(kAuto);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

// "Auto" and a Wii disc: stopped after block 0 and extracted again as "Wii Single Layer" into the
// same file, with no box and no question, the list still on "Auto". The new run is an extraction
// like any: "Stop Extract" ends it as stopped, its acknowledged blocks in the image.
TEST_F(ExtractDump, AutoRestartsAWiiDiscWithoutABoxAndStopsAsUsual) {
  // The console hangs at packet 3, so the new extraction is still running when it is checked.
  ASSERT_TRUE(Launch("disc=wii;game_id=RKDE01;stall=3;timeout_cap_ms=300"));
  ConnectOk();
  const std::string image = PathInFolder("wii.iso");
  StartExtraction(kAuto, image);
  ASSERT_TRUE(WaitFor([&] { return Contains(LogLines(), "Resending Packet 3"); }, 10000)) << "no new extraction";
  ExpectNoMessageBox(200);
  EXPECT_EQ(MethodSelection(), kAuto);
  std::vector<std::string> log = Unwrapped(LogLines());
  log.erase(std::remove(log.begin(), log.end(), "Resending Packet 3"), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{kStatusLine[kWiiSingle], kPleaseWait, kDiscLine[kWiiSingle],
                                           "Auto: a Wii disc; extracting it as \"Wii Single Layer\""}));
  const std::vector<std::string> sent = BytesSent();
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 7),
            (std::vector<std::string>{"22", "aa", "ba", "63", "aa", "aa", "aa"}));
  EXPECT_EQ(RecordTexts("CONSOLE command"), (std::vector<std::string>{"CONSOLE command 22", "CONSOLE command 63"}));

  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
  EXPECT_TRUE(WaitLog({}));
  EXPECT_EQ(MethodSelection(), kAuto);
  EXPECT_TRUE(ImageHolds(image, kWiiSingle, 3, 0));
  EXPECT_EQ(FileSize(PathInFolder("wii-dumpinfo.txt")), -1);
}

// Answered Yes: the method that fits is selected and the disc is extracted again at once into the
// same file, without the save dialog or the overwrite question. The console hears the stop, then,
// once it is quiet, the new command; the log starts afresh. (The whole images of each direction come
// through this question in the disc image tests.)
TEST_F(ExtractDump, WrongDiscAnsweredYesStartsOverWithTheMethodThatFits) {
  // The console hangs at packet 3, so the new extraction is still running when it is checked.
  ASSERT_TRUE(Launch("disc=gamecube;stall=3;timeout_cap_ms=300"));
  ConnectOk();
  const std::string image = PathInFolder("game.iso");
  StartExtraction(kWiiSingle, image);
  ExpectBoxAndDismiss(kWrongDiscCases[1].text, "Wrong Disc", IconKind::Error, nullptr, 10000, IDYES);
  ASSERT_TRUE(WaitFor([&] { return Contains(LogLines(), "Resending Packet 3"); }, 10000)) << "no new extraction";
  EXPECT_FALSE(CurrentSaveDialog());
  EXPECT_EQ(MethodSelection(), kGameCube);
  std::vector<std::string> log = Unwrapped(LogLines());
  log.erase(std::remove(log.begin(), log.end(), "Resending Packet 3"), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{kStatusLine[kGameCube], kPleaseWait, kDiscLine[kGameCube]}));
  EXPECT_TRUE(ImageStartsWith(image, kGameCube, 3));

  const std::vector<std::string> sent = BytesSent();
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 7),
            (std::vector<std::string>{"63", "aa", "ba", "22", "aa", "aa", "aa"}));
  EXPECT_EQ(RestartCalls(), (std::vector<std::string>{
                                "CONSOLE stop at 1",
                                "FT_Write ba -> 0 sent=1",
                                // after the answer: the line is drained until it stays quiet
                                "FT_SetTimeouts 200 2000 -> 0",
                                "FT_Purge 1 -> 0",
                                "FT_Purge 2 -> 0",
                                "FT_Read 1 -> 0 got=0",
                                "FT_SetTimeouts 2000 2000 -> 0",
                                "CONSOLE command 22",
                                "CONSOLE reply aa",
                                "CONSOLE reply aa",
                                "FT_Write 22 -> 0 sent=1",
                                "FT_SetTimeouts 100 60000 -> 0",
                                "FT_Read 1 -> 0 got=1",
                                "FT_Read 1 -> 0 got=1",
                                "FT_SetTimeouts 2000 2000 -> 0",
                            }));
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
}

// A Wii disc a DAT lists at the dual-layer size, extracted as "Wii Single Layer": answered Yes, it is
// extracted as "Wii Dual Layer", whose block 0 names the DAT's entry, and the transfer runs on.
TEST_F(ExtractDump, LayerCountFromTheDatAnsweredYesStartsOverAsListed) {
  ASSERT_TRUE(Launch("wii_layout=dual;stall=3;timeout_cap_ms=300", Layout::InTestFolder));
  ASSERT_TRUE(WriteText(PathInFolder("Wii.dat"), WiiDat("8511160320")));
  ConnectOk();
  StartExtraction(kWiiSingle, PathInFolder("wii.iso"));
  ExpectBoxAndDismiss(kWrongDiscCases[3].text, "Wrong Disc", IconKind::Error, nullptr, 10000, IDYES);
  ASSERT_TRUE(WaitFor([&] { return Contains(LogLines(), "Resending Packet 3"); }, 10000)) << "no new extraction";
  EXPECT_EQ(MethodSelection(), kWiiDual);
  std::vector<std::string> log = Unwrapped(LogLines());
  log.erase(std::remove(log.begin(), log.end(), "Resending Packet 3"), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{kStatusLine[kWiiDual], kPleaseWait, kDiscLine[kWiiDual],
                                           "Redump entry: Kavrel Test Disc (USA)"}));
  ClickButton(kIdStop);
  ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
}

// The layer count of a Wii disc, from its partition table. A wrong choice is stopped as soon as the
// last listed partition's header has passed (block 4232 for a game partition at 0xF800000) and
// ends like the wrong console's disc; a right one runs on with a line that says so.
const char kUnknownLayersLine[] = "Warning: the disc's partition table makes no sense; extracting it as chosen";

struct LayerCase {
  const char* name;
  const char* layout;
  int method;
  const char* box;   // the Wrong Disc box, or null
  const char* line;  // the line of a right choice
  const char* stopAt;
  uint32_t stall = 6000;  // where the console hangs: past the last partition header
  const char* datSize = nullptr;  // the size a Wii DAT beside the program lists the disc at
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

const char kDualAsSingle[] =
    "This is a dual-layer Wii disc, but \"Wii Single Layer\" was chosen. Extract it as \"Wii Dual Layer\" now?";
const char kSingleAsDual[] =
    "This is a single-layer Wii disc, but \"Wii Dual Layer\" was chosen. Extract it as \"Wii Single Layer\" now?";

const LayerCase kLayerCases[] = {
    {"DualLayerAsSingle", "dual", kWiiSingle, kDualAsSingle, nullptr, "CONSOLE stop at 4233"},
    {"SingleLayerAsDual", "single", kWiiDual, kSingleAsDual, nullptr, "CONSOLE stop at 4233"},
    {"UpdatePartitionFirstDualAsSingle", "update_first", kWiiSingle, kDualAsSingle, nullptr, "CONSOLE stop at 4233"},
    {"SingleLayer", "single", kWiiSingle, nullptr, "Single-layer disc: data ends at 4.38 GB", nullptr},
    {"DualLayer", "dual", kWiiDual, nullptr, "Dual-layer disc: data ends at 7.93 GB", nullptr},
    // The channel partition's header lies at 4.38 GB: the verdict comes near the end of the disc.
    {"ChannelPartitionAfterTheGame", "channel", kWiiSingle, nullptr, "Single-layer disc: data ends at 4.40 GB", nullptr,
     72000},
    {"HeaderSplitAcrossTwoBlocks", "split", kWiiSingle, nullptr, "Single-layer disc: data ends at 4.38 GB", nullptr},
    {"TableThatMakesNoSense", "nonsense", kWiiDual, nullptr, kUnknownLayersLine, nullptr},
    // A DAT that lists the disc at the chosen method's size has said it all at block 0: the table
    // adds nothing, even one that makes no sense.
    {"ListedAtTheChosenSize", "nonsense", kWiiDual, nullptr, "Redump entry: Kavrel Test Disc (USA)", nullptr, 6000,
     "8511160320"},
};

class ExtractWiiLayers : public ExtractionTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(ExtractWiiLayers, WrongChoiceStoppedRightChoiceSaidSo) {
  const LayerCase& c = GetParam();
  // The console stalls past the table, so a right choice is still running when it is checked.
  ASSERT_TRUE(Launch("record=off;timeout_cap_ms=300;stall=" + std::to_string(c.stall) + ";wii_layout=" + c.layout,
                     c.datSize ? Layout::InTestFolder : Layout::BesideSimulator));
  if (c.datSize) {
    ASSERT_TRUE(WriteText(PathInFolder("Wii.dat"), WiiDat(c.datSize)));
  }
  ConnectOk();
  const std::string image = PathInFolder("wii.iso");
  StartExtraction(c.method, image);
  if (c.box) {
    ExpectBoxAndDismiss(c.box, "Wrong Disc", IconKind::Error, nullptr, 20000, IDNO);
    EXPECT_TRUE(WaitLog({}));
    EXPECT_EQ(FileSize(image), -1) << "the image of the wrong disc is still there";
    EXPECT_EQ(RecordTexts("CONSOLE stop at"), std::vector<std::string>{c.stopAt});
  } else {
    char stalled[32];
    snprintf(stalled, sizeof stalled, "Resending Packet %x", c.stall);
    ASSERT_TRUE(WaitFor([&] { return Contains(LogLines(), stalled); }, 120000))
        << "the extraction did not run on to the stall at packet " << c.stall;
    std::vector<std::string> log = Unwrapped(LogLines());
    EXPECT_EQ(log.back(), c.line);
    EXPECT_EQ(log[log.size() - 2], kDiscLine[c.method]);
    ExpectNoMessageBox(200);
    ClickButton(kIdStop);
    ExpectBoxAndDismiss("DVD Extract operation stopped", "DVD Stopped", IconKind::None, nullptr, 5000);
  }
  // Idle again: the next extraction starts.
  HWND dlg = OpenSaveDialog(c.method);
  ASSERT_TRUE(dlg);
  CancelSave(dlg);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractWiiLayers, ::testing::ValuesIn(kLayerCases),
                         [](const ::testing::TestParamInfo<LayerCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavrel_test
