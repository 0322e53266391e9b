// The adapter's FTDI chip through FTDI's D2XX library. The few functions used are declared here
// from FTDI's documented API and bound at run time from ftd2xx.dll, which is looked for by full
// path only (the system folder, then the program's own), so a DLL planted in the current
// directory is never picked up. The library is bound on the thread that connects.
#include "../ftdi_device.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "../paths.h"

typedef void* FT_HANDLE;
typedef ULONG FT_STATUS;

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr ULONG FT_PURGE_RX = 1;
constexpr ULONG FT_PURGE_TX = 2;

struct D2xxApi {
  FT_STATUS(WINAPI* OpenEx)(PVOID arg, DWORD flags, FT_HANDLE* handle);
  FT_STATUS(WINAPI* ResetDevice)(FT_HANDLE handle);
  FT_STATUS(WINAPI* SetTimeouts)(FT_HANDLE handle, ULONG readMs, ULONG writeMs);
  FT_STATUS(WINAPI* Purge)(FT_HANDLE handle, ULONG mask);
  FT_STATUS(WINAPI* SetUSBParameters)(FT_HANDLE handle, ULONG inSize, ULONG outSize);
  FT_STATUS(WINAPI* Read)(FT_HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD got);
  FT_STATUS(WINAPI* Write)(FT_HANDLE handle, LPVOID buffer, DWORD toWrite, LPDWORD sent);
  FT_STATUS(WINAPI* Close)(FT_HANDLE handle);
  // Optional: null when the library lacks it (old libraries and chips have a fixed timer).
  FT_STATUS(WINAPI* SetLatencyTimer)(FT_HANDLE handle, UCHAR ms);
};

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

// The table, or null when the library or one of its required functions is missing; a later call
// tries again.
static const D2xxApi* LoadD2xx() {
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

// The D2XX handle is the device: the table is bound before any handle exists and never changes.
struct FtdiDevice;
static FT_HANDLE Handle(FtdiDevice* device) { return reinterpret_cast<FT_HANDLE>(device); }

FtdiDevice* FtdiOpen(const char* serial, char* why, size_t whySize) {
  const D2xxApi* ft = LoadD2xx();
  if (!ft) {
    snprintf(why, whySize,
             "FTDI's D2XX driver is not installed, or is too old. Install the current one from the \"D2XX "
             "Drivers\" page of FTDI's website (ftdichip.com), then try again.");
    return nullptr;
  }
  FT_HANDLE h = nullptr;
  FT_STATUS status = ft->OpenEx((PVOID)serial, FT_OPEN_BY_SERIAL_NUMBER, &h);
  if (status == FT_OK && h) return reinterpret_cast<FtdiDevice*>(h);
  if (status == FT_DEVICE_NOT_FOUND)
    snprintf(why, whySize,
             "No Kavrel adapter is plugged in. Check the cable and plug the adapter straight into the PC (not "
             "through a hub), then try again.");
  else if (status == FT_DEVICE_NOT_OPENED)
    snprintf(why, whySize, "The adapter is in use by another program. Close that program, then try again.");
  else
    snprintf(why, whySize,
             "FTDI's driver answered with status %lu. Unplug the adapter, plug it in again and try again; if it "
             "stays, reinstall FTDI's D2XX driver.",
             (unsigned long)status);
  return nullptr;
}

int FtdiReset(FtdiDevice* device) { return g_api.ResetDevice(Handle(device)) == FT_OK; }

int FtdiSetTimeouts(FtdiDevice* device, uint32_t readMs, uint32_t writeMs) {
  return g_api.SetTimeouts(Handle(device), readMs, writeMs) == FT_OK;
}

int FtdiPurgeReceive(FtdiDevice* device) { return g_api.Purge(Handle(device), FT_PURGE_RX) == FT_OK; }

int FtdiPurgeTransmit(FtdiDevice* device) { return g_api.Purge(Handle(device), FT_PURGE_TX) == FT_OK; }

int FtdiSetInTransferSize(FtdiDevice* device, uint32_t bytes) {
  return g_api.SetUSBParameters(Handle(device), bytes, 0) == FT_OK;  // 0: the out size as it is
}

int FtdiSetLatencyTimer(FtdiDevice* device, uint8_t ms) {
  return g_api.SetLatencyTimer && g_api.SetLatencyTimer(Handle(device), ms) == FT_OK;
}

int FtdiRead(FtdiDevice* device, void* buffer, uint32_t length, uint32_t* got) {
  DWORD read = 0;
  FT_STATUS status = g_api.Read(Handle(device), buffer, length, &read);
  *got = read;
  return status == FT_OK;
}

int FtdiWrite(FtdiDevice* device, const void* buffer, uint32_t length, uint32_t* sent) {
  DWORD written = 0;
  FT_STATUS status = g_api.Write(Handle(device), const_cast<void*>(buffer), length, &written);
  *sent = written;
  return status == FT_OK;
}

void FtdiClose(FtdiDevice* device) { g_api.Close(Handle(device)); }  // status ignored
