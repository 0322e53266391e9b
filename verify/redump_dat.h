// The Redump check: Logiqx XML DAT files, as Redump publishes them per system, read with
// Windows' XmlLite. Worker thread, once an extraction has finished.
#pragma once
#include <stdint.h>

#include "checksums.h"

enum DatVerdict {
  DAT_VERIFIED = 1,     // a rom of the same size and SHA-1 (and CRC32 and MD5) is listed
  DAT_NOT_LISTED = 2,   // every DAT was read; none lists this dump
  DAT_NONE_FOUND = 3,   // no *.dat beside the program
  DAT_UNREADABLE = 4,   // no match, and a DAT could not be read
};

struct DatResult {
  DatVerdict verdict;
  char gameName[256];   // DAT_VERIFIED: the <game name="..."> of the matching entry, UTF-8
  char datFile[260];    // DAT_VERIFIED: the DAT that lists it; DAT_UNREADABLE: the DAT that failed (file name
                        // only, UTF-8)
  char why[160];        // DAT_UNREADABLE: why, e.g. "not well-formed XML at line 12"
};

// Looks for the dump in one DAT file (`path` in the ANSI code page, like every path of the program;
// so is `folder` below). Returns 1 when found (gameName filled), 0 when the file was
// read whole and does not list it, -1 when it cannot be read (why filled).
int FindInDat(const char* path, uint64_t size, const DiscChecksums& sums, char* gameName, size_t gameNameSize,
              char* why, size_t whySize);

// Reads every *.dat in `folder` (sorted by name) and gives one verdict.
void CheckRedump(const char* folder, uint64_t size, const DiscChecksums& sums, DatResult* out);

// The verdict's log line, UTF-8, e.g. "Redump: verified · Super Smash Bros. Melee (USA) (Rev 2)".
void FormatVerdictLine(const DatResult& result, char* out, size_t size);
