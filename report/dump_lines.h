// The lines that say what an image is and whether it is good: its disc, its checksums and the
// Redump verdict, as the log of an extraction and of a verification shows them and the dump
// record keeps them. Pure text; any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "../verify/checksums.h"
#include "../verify/disc_header.h"
#include "../verify/redump_dat.h"

// The disc's line in the record and in a verification's log: its identity line, or that its first
// bytes hold neither console's header.
void FormatDiscLine(const DiscIdentity& disc, char* out, size_t size);

// An image file as a log line names it after "Image: " or "Input: ": "disc.iso · 1459978240 bytes",
// or for an RVZ its format and the size of the disc it holds too: "disc.rvz · RVZ · 301234567
// bytes · disc 1459978240 bytes". `name` is UTF-8.
void FormatImageFileText(const char* name, bool rvz, uint64_t fileBytes, uint64_t discBytes, char* out, size_t size);

// The checksums and the verdict of an image, and the log lines that show them.
struct ChecksumLines {
  ChecksumTexts texts;  // "-" without checksums
  char verdict[512];    // the Redump verdict line, also the last of `lines`
  char lines[4][600];   // "CRC32: …", "MD5: …", "SHA-1: …" (or that the system could not compute
                        // them), then the verdict
  int count;
};

// The lines for an image of `sizeBytes` with the checksums `sums` (null when the system could not
// finish them); `lookup` is what the DATs said of the disc at block 0 (null: they are read now);
// `datsCommand` the program's way to get DATs, which the verdict names when there is none.
void FormatChecksumLines(const DiscIdentity& disc, const RedumpLookup* lookup, uint64_t sizeBytes,
                         const DiscChecksums* sums, const char* datsCommand, ChecksumLines* out);
