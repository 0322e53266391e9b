// The Redump check over the DAT folders.
#include "redump_lookup.h"

#include <stdio.h>
#include <string.h>

#include "redump_dat.h"

// The folder of the running program, where users have always put Redump's DATs.
static int ProgramFolder(char* out, size_t size) {
  DWORD n = GetModuleFileNameA(NULL, out, (DWORD)size);
  char* slash = n > 0 && n < size ? strrchr(out, '\\') : nullptr;
  if (!slash) return 0;
  *slash = 0;
  return 1;
}

int DatFolders(char (*folders)[PATH_BYTES], int max) {
  int n = 0;
  if (n < max && ProgramFolder(folders[n], PATH_BYTES)) n++;
  return n;
}

void RedumpVerdictLine(const DiscIdentity&, uint64_t size, const DiscChecksums& sums, char* line, size_t lineSize) {
  char folders[2][PATH_BYTES];
  int count = DatFolders(folders, 2);
  DatResult result;
  CheckRedump(count > 0 ? folders[0] : ".", size, sums, &result);
  FormatVerdictLine(result, line, lineSize);
}
