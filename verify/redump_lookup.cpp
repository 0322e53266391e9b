// The Redump check over the DAT folders.
#include "redump_lookup.h"

#include <shlobj.h>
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

// The environment names the profile's local folder first, so that a test (or a user) may point the
// program elsewhere; the shell's answer is the fallback.
int UserDatFolder(char* out, size_t size) {
  static const char kSub[] = "\\Kavrel DVD Extract Tool\\DATs";
  char base[PATH_BYTES];
  DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", base, sizeof base);
  if (n == 0 || n >= sizeof base) {
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA, NULL, SHGFP_TYPE_CURRENT, base))) return 0;
    n = (DWORD)strlen(base);
  }
  while (n > 0 && base[n - 1] == '\\') base[--n] = 0;
  if (n == 0 || n + sizeof kSub > size) return 0;
  memcpy(out, base, n);
  memcpy(out + n, kSub, sizeof kSub);
  return 1;
}

static bool IsFolder(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int DatFolders(char (*folders)[PATH_BYTES], int max) {
  int n = 0;
  if (n < max && UserDatFolder(folders[n], PATH_BYTES) && IsFolder(folders[n])) n++;
  if (n < max && ProgramFolder(folders[n], PATH_BYTES)) n++;
  return n;
}

void LookUpRedump(const DiscIdentity& disc, uint64_t imageSize, RedumpLookup* out) {
  char folders[4][PATH_BYTES];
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
