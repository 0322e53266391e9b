// What a DAT file says of itself: the system its header names, its date and how many games it
// lists; read with the system's XML reader before a downloaded DAT may replace an installed one.
// Any thread.
#pragma once
#include <stddef.h>

struct DatSummary {
  char system[128];  // the header's <name>, e.g. "Nintendo - GameCube" (UTF-8)
  char date[64];     // the header's <date>, else its <version>; "" when it has neither
  unsigned games;    // <game> elements (0 when only the header was read)
};

// Reads the DAT at `path` (as the system's file calls take it). With `wholeFile` every byte must be
// well-formed XML and the games are counted; without, reading stops after the header. Returns 1
// when the file is a DAT (a <datafile> with a header naming its system), else 0 with `why` filled
// for a user.
int ReadDatSummary(const char* path, bool wholeFile, DatSummary* out, char* why, size_t whySize);
