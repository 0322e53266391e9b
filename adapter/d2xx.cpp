// Run-time binding of ftd2xx.dll. The library is looked for by full path only, so a DLL planted
// in the current directory is never picked up. Runs on the interface thread, during Connect.
#include "d2xx.h"
#include <string.h>

#include "../verify/ansi_path.h"

static D2xxApi g_api;
static bool g_apiLoaded = false;

// Path of ftd2xx.dll inside the folder that `folderLength` characters of `path` name.
static bool DllPathIn(char* path, size_t folderLength, size_t capacity) {
  static const char kName[] = "\\ftd2xx.dll";
  if (folderLength == 0 || folderLength + sizeof kName > capacity) return false;
  memcpy(path + folderLength, kName, sizeof kName);
  return true;
}

static HMODULE LoadFromSystemFolder() {
  char path[MAX_PATH];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !DllPathIn(path, n, sizeof path)) return NULL;
  return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static HMODULE LoadFromProgramFolder() {
  char path[PATH_BYTES];  // the program's folder may have any name
  DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
  if (n == 0 || n >= sizeof path) return NULL;
  char* slash = strrchr(path, '\\');
  if (!slash || !DllPathIn(path, (size_t)(slash - path), sizeof path)) return NULL;
  return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename F>
static bool Resolve(HMODULE dll, const char* name, F* out) {
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  return *out != nullptr;
}

const D2xxApi* LoadD2xx() {
  if (g_apiLoaded) return &g_api;
  HMODULE dll = LoadFromSystemFolder();
  if (!dll) dll = LoadFromProgramFolder();
  if (!dll) return nullptr;
  D2xxApi api;
  bool ok = Resolve(dll, "FT_OpenEx", &api.OpenEx) && Resolve(dll, "FT_ResetDevice", &api.ResetDevice) &&
            Resolve(dll, "FT_SetTimeouts", &api.SetTimeouts) && Resolve(dll, "FT_Purge", &api.Purge) &&
            Resolve(dll, "FT_SetUSBParameters", &api.SetUSBParameters) && Resolve(dll, "FT_Read", &api.Read) &&
            Resolve(dll, "FT_Write", &api.Write) && Resolve(dll, "FT_Close", &api.Close);
  if (!ok) {
    FreeLibrary(dll);
    return nullptr;
  }
  Resolve(dll, "FT_SetLatencyTimer", &api.SetLatencyTimer);  // optional
  g_api = api;
  g_apiLoaded = true;
  return &g_api;
}
