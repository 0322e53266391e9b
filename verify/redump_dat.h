// The Redump check: Logiqx XML DAT files, as Redump publishes them per system, read with the
// system's XML reader (platform/dat_xml.h). A disc is looked up once, as soon as its header is
// known: the games whose serial, disc number and revision are the disc's are its candidates, and
// the other roms of the image's size are kept too, since a dump is also known by its checksums
// alone. The verdict on a whole image then needs no second reading. Worker threads.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "checksums.h"
#include "disc_header.h"

enum DatVerdict {
  DAT_VERIFIED = 1,     // a rom of the same size and SHA-1 (and CRC32 and MD5) is listed
  DAT_NOT_LISTED = 2,   // every DAT was read; none lists this disc or these checksums
  DAT_NONE_FOUND = 3,   // no *.dat in the DAT folders
  DAT_UNREADABLE = 4,   // no candidate and no match, and a DAT could not be read
  DAT_BAD_DUMP = 5,     // the DATs list this disc, but with other checksums
  DAT_NO_SERIALS = 6,   // no match, and no DAT of the disc's console has serials to tell the disc by
};

struct DatResult {
  DatVerdict verdict;
  char gameName[256];   // DAT_VERIFIED: the <game name="..."> of the matching entry; DAT_BAD_DUMP: the
                        // first candidate's; UTF-8
  char datFile[260];    // DAT_UNREADABLE: the DAT that failed (file name only, UTF-8)
  char why[160];        // DAT_UNREADABLE: why, e.g. "not well-formed XML at line 12"
  char datDate[32];     // DAT_NOT_LISTED, DAT_NO_SERIALS: the newest DAT's date ("" when none gave one)
};

// What one serial of a DAT says: "DL-DOL-GALE-0-USA" is game GALE, disc 0; "RVL-RSBE-USA" is RSBE,
// disc 0. The game ID is the 4 characters after the first dash at or past the 4th character; the
// disc number is the digit after the dash that follows it, 0 when there is none.
struct DatSerial {
  char gameId[5];
  int discNumber;
};
// `serial` is one serial, without the ", " that separates several. False when it holds no game ID.
bool ParseSerial(const std::string& serial, DatSerial* out);
// The revision a <version> names: its trailing digits ("Rev 2" and "v1.02" are 2), 0 when none.
int ParseVersion(const std::string& version);
// Whether a game with these <serial> (several separated by ", ") and <version> texts is `disc`.
// Korean GameCube discs count revisions from 0x30, Redump from 0: they compare modulo 0x30.
bool GameIsDisc(const std::string& serials, const std::string& version, const DiscIdentity& disc);

// A rom of a DAT. The checksums are lower-case hex as the DAT gives them, "" when it leaves one
// out, "?" when what it gives is no checksum of that kind.
struct DatRom {
  uint64_t size;
  char crc32[9];
  char md5[33];
  char sha1[41];
};
struct DatGame {
  std::string name;  // UTF-8, made safe to show
  std::vector<DatRom> roms;
};

// What the DATs say about one disc.
struct RedumpLookup {
  DiscIdentity disc;  // the disc looked up
  uint64_t imageSize;
  int datsFound;     // *.dat files met, read or not
  // The first DAT that could not be read ("" when every one was), and why.
  char failedDat[260];
  char why[160];
  // DATs read whole that may list the disc's console, with serials and without: only when every
  // one is without can a disc they do not list still be one of theirs.
  int serialDats, plainDats;
  // The date of the newest of them, as its header gives it up to the first space ("2022-05-22"
  // of "2022-05-22 03-39-23"): its <date>, else its <version>; "" when none gives one.
  char newestDate[32];
  std::vector<DatGame> candidates;  // the games that are this disc, each once, with all their roms
  std::vector<DatGame> others;      // every other game's roms of `imageSize` bytes
};

// Starts an empty lookup for `disc`, whose image is to have `imageSize` bytes.
void BeginLookup(RedumpLookup* lookup, const DiscIdentity& disc, uint64_t imageSize);
// Adds what one DAT file says (`path` as the system's file calls take it, like every path of the
// program). Returns 1 when it was read whole, -1 when it cannot be read (why filled; nothing of it added).
int ReadDat(const char* path, RedumpLookup* lookup, char* why, size_t whySize);
// Reads every *.dat in `folder` (sorted by name, ASCII case ignored); the first that fails is noted
// in the lookup.
void ReadDatFolder(const char* folder, RedumpLookup* lookup);

// The verdict on a whole image of `size` bytes with these checksums.
void JudgeDump(const RedumpLookup& lookup, uint64_t size, const DiscChecksums& sums, DatResult* out);

// The verdict's log line, UTF-8, e.g. "Redump: verified · Super Smash Bros. Melee (USA) (Rev 2)" or
// "Redump: not in the DAT of 2022-05-22 (no known good dump matches)". Without a DAT it names
// `datsCommand`, the program's way to get them: "Redump: no DAT found (kavrel dats fetches them)".
void FormatVerdictLine(const DatResult& result, const char* datsCommand, char* out, size_t size);
// "Redump entry: <first candidate's name>", with " and N more" when there are several. Returns 0
// (and "") when there is no candidate.
int FormatEntryLine(const RedumpLookup& lookup, char* out, size_t size);
