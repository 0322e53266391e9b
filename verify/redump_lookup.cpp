// The Redump check over the DAT folders.
#include "redump_lookup.h"

#include <stdio.h>
#include <string.h>

#include "../platform/data_folders.h"
#include "../platform/files.h"

// Counts the user's folder only once it exists as a folder, and the program's folder whenever its
// path is given; a slot that is not counted is reused, so with no user folder, folders[0] holds
// the program's folder and 1 is returned.
int DatFolders(char (*folders)[PATH_BYTES], int max) {
  int n = 0;
  if (n < max && UserDatFolder(folders[n], PATH_BYTES) && IsFolder(folders[n])) n++;
  if (n < max && ProgramDatFolder(folders[n], PATH_BYTES)) n++;
  return n;
}

void LookUpRedump(const DiscIdentity& disc, uint64_t imageSize, RedumpLookup* out) {
  char folders[4][PATH_BYTES];
  const int count = DatFolders(folders, 4);
  // The lookup is reset before any folder is read, and the user's folder is read first, so its
  // failures are the ones noted.
  BeginLookup(out, disc, imageSize);
  for (int i = 0; i < count; i++) ReadDatFolder(folders[i], out);
}

void RedumpVerdictLine(const RedumpLookup& lookup, uint64_t size, const DiscChecksums& sums, const char* datsCommand,
                       char* line, size_t lineSize) {
  DatResult result;
  JudgeDump(lookup, size, sums, &result);
  FormatVerdictLine(result, datsCommand, line, lineSize);
}

// Reads every DAT again on each call.
void RedumpVerdictLine(const DiscIdentity& disc, uint64_t size, const DiscChecksums& sums, const char* datsCommand,
                       char* line, size_t lineSize) {
  RedumpLookup lookup;
  LookUpRedump(disc, size, &lookup);
  RedumpVerdictLine(lookup, size, sums, datsCommand, line, lineSize);
}
