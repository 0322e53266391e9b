// The few D2XX functions the adapter link uses, declared from FTDI's documented API and bound at
// run time from ftd2xx.dll. Used by adapter.cpp only.
#pragma once
#include <windows.h>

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

// Loads ftd2xx.dll (first from the system folder, then from the program's own folder, never from
// the current directory) and resolves every function. Returns the table, or null when the library
// or one of its required functions is missing; a later call tries again. Interface thread only.
const D2xxApi* LoadD2xx();
