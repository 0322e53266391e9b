// Where the Redump check finds its DATs, and the one verdict line that an extraction and a
// verification of an image file both give. Worker threads.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "../platform/paths.h"
#include "checksums.h"
#include "disc_header.h"
#include "redump_dat.h"

// The folders whose *.dat files the check reads, in order; returns how many were filled (at most
// `max`): the user's DAT folder once it exists, then the program's own folder.
int DatFolders(char (*folders)[PATH_BYTES], int max);

// Looks `disc` up in every *.dat of the DAT folders; its image is to have `imageSize` bytes.
void LookUpRedump(const DiscIdentity& disc, uint64_t imageSize, RedumpLookup* out);

// The Redump verdict for a whole image of `size` bytes with these checksums, as its log line (UTF-8),
// e.g. "Redump: verified · Super Smash Bros. Melee (USA) (Rev 2)". `disc` is what block 0 said;
// `datsCommand` the program's way to get DATs, named when there is none (FormatVerdictLine).
void RedumpVerdictLine(const DiscIdentity& disc, uint64_t size, const DiscChecksums& sums, const char* datsCommand,
                       char* line, size_t lineSize);
// The same from what an earlier LookUpRedump found for this disc and size.
void RedumpVerdictLine(const RedumpLookup& lookup, uint64_t size, const DiscChecksums& sums, const char* datsCommand,
                       char* line, size_t lineSize);
