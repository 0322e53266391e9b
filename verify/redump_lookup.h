// Where the Redump check finds its DATs, and the one verdict line that an extraction and a
// verification of an image file both give. Worker threads.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "ansi_path.h"
#include "checksums.h"
#include "disc_header.h"

// The folders whose *.dat files the check reads, in order; returns how many were filled (at most
// `max`). Today: the program's own folder.
int DatFolders(char (*folders)[PATH_BYTES], int max);

// The Redump verdict for a whole image of `size` bytes with these checksums, as its log line (UTF-8),
// e.g. "Redump: verified · Super Smash Bros. Melee (USA) (Rev 2)". `disc` is what block 0 said.
void RedumpVerdictLine(const DiscIdentity& disc, uint64_t size, const DiscChecksums& sums, char* line,
                       size_t lineSize);
