// The Redump check over the DAT folders.
#include "redump_lookup.h"

#include <stdio.h>
#include <string.h>

// The folder of the running program, where users have always put Redump's DATs.
static int ProgramFolder(char* out, size_t size) {
  DWORD n = GetModuleFileNameA(NULL, out, (DWORD)size);
  char* slash = n > 0 && n < size ? strrchr(out, '\\') : nullptr;
  if (!slash) return 0;
  *slash = 0;
  return 1;
}

int DatFolders(char (*folders)[MAX_PATH], int max) {
  int n = 0;
  if (n < max && ProgramFolder(folders[n], MAX_PATH)) n++;
  return n;
}

void LookUpRedump(const DiscIdentity& disc, uint64_t imageSize, RedumpLookup* out) {
  char folders[4][MAX_PATH];
  const int count = DatFolders(folders, 4);
  BeginLookup(out, disc, imageSize);
  for (int i = 0; i < count; i++) ReadDatFolder(folders[i], out);
}

void RedumpVerdictLine(const RedumpLookup& lookup, uint64_t size, const DiscChecksums& sums, char* line,
                       size_t lineSize) {
  DatResult result;
  JudgeDump(lookup, size, sums, &result);
  FormatVerdictLine(result, line, lineSize);
}

void RedumpVerdictLine(const DiscIdentity& disc, uint64_t size, const DiscChecksums& sums, char* line,
                       size_t lineSize) {
  RedumpLookup lookup;
  LookUpRedump(disc, size, &lookup);
  RedumpVerdictLine(lookup, size, sums, line, lineSize);
}
