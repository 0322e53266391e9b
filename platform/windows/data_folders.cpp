// Where the DATs live on Windows: the profile's local application data, and the program's folder.
#include "../data_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <string.h>

#include "../paths.h"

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

// The folder of the running program, where users have always put Redump's DATs.
int ProgramDatFolder(char* out, size_t size) {
  DWORD n = GetModuleFileNameA(NULL, out, (DWORD)size);
  char* slash = n > 0 && n < size ? strrchr(out, '\\') : nullptr;
  if (!slash) return 0;
  *slash = 0;
  return 1;
}

const char* NoUserDatFolderText() {
  return "The user's profile names no folder for local data (LOCALAPPDATA) to hold Redump's DATs.";
}
