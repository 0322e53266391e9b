// What the program writes, as the tests of both builds expect it: the native extraction tests
// (tests/extraction) and the window's under Wine (tests/e2e). Its lines, the discs the simulated
// console serves with their checksums, and the lines of a finished dump. These are the tests' own
// copies: a change of wording must break a test.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace program_text {

// The first line of an extraction, per method (GameCube, Wii single layer, Wii dual layer).
inline const char* const kStatusLine[3] = {"Gamecube Game Selected", "Wii Game Selected (Single Layer)",
                                           "Wii Game Selected (Dual Layer)"};
inline const char kPleaseWait[] = "Extracting Game. Please Wait.";
inline const char kFinished[] = "Finished Extracting Game";
// The disc each method's simulated console serves.
inline const char* const kDiscLine[3] = {"Disc: GKDE01 \u00B7 Kavrel Test Disc \u00B7 disc 1 \u00B7 revision 0",
                                         "Disc: RKDE01 \u00B7 Kavrel Test Disc \u00B7 disc 1 \u00B7 revision 0",
                                         "Disc: RKDE01 \u00B7 Kavrel Test Disc \u00B7 disc 1 \u00B7 revision 0"};
// Its layer count ("" for GameCube).
inline const char* const kLayerLine[3] = {"", "Single-layer disc: data ends at 4.38 GB",
                                          "Dual-layer disc: data ends at 7.93 GB"};
// The Redump verdict with no DAT in either DAT folder: each program names its own way to get them.
inline const char kWindowNoDatLine[] = "Redump: no DAT found (File > Get Redump DATs\u2026 fetches them)";
inline const char kConsoleNoDatLine[] = "Redump: no DAT found (kavrel dats fetches them)";
// Auto's word on a dual-layer disc found by its partition table, likewise.
inline const char kWindowDualLayerHint[] =
    "Auto: with the Redump DATs (File > Get Redump DATs\u2026) a listed dual-layer disc is found at block 0, "
    "without its first 260 MB twice";
inline const char kConsoleDualLayerHint[] =
    "Auto: with the Redump DATs (kavrel dats) a listed dual-layer disc is found at block 0, without its first 260 MB "
    "twice";

// Checksums of an image, as lower-case hex.
struct ImageSums {
  std::string crc32, md5, sha1;
};
// md5sum, sha1sum and zlib's crc32 over an image of each method's default disc (its content is
// pinned byte for byte by the comparisons with what the simulator serves). To recompute: dump
// one, then run the three tools on the file.
inline const ImageSums kDiscSums[3] = {
    {"65ebd819", "be6eba1d701f6b7d8608f815476408c3", "3eabe739dfdeaab8bca9cc1f8d3cb366f764fa5f"},
    {"b57800d0", "00a9126703ef1ceab3960304558675dc", "8d85d47d04be7e46642bc25594025bcc98d7c1f4"},
    {"8bce1349", "e2ce62ed7d2a09c994d2d5281f88ec26", "63494f9ec735929277e7c1134bbf71bd333b3fd3"},
};

// The lines of a finished dump below "Please Wait", apart from Auto's: the disc, its Redump entry
// when a DAT lists it or else a Wii disc's layer count, the three checksums and the verdict.
inline std::vector<std::string> DumpLines(int method, const ImageSums& sums, const std::string& verdict,
                                          const std::string& entry = "") {
  std::vector<std::string> lines = {kDiscLine[method]};
  if (!entry.empty())
    lines.push_back(entry);
  else if (*kLayerLine[method])
    lines.push_back(kLayerLine[method]);
  for (const std::string& line : {"CRC32: " + sums.crc32, "MD5: " + sums.md5, "SHA-1: " + sums.sha1, verdict})
    lines.push_back(line);
  return lines;
}

// A file's lines without their ends (LF or CRLF); none when it cannot be read.
inline std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace program_text
