// Time on Windows.
#include "../clock.h"

#include <windows.h>
#include <stdio.h>

uint64_t MonotonicMs() { return GetTickCount64(); }

void SleepMs(uint32_t ms) { Sleep(ms); }

// The offset comes from the two clock readings, so it is right in summer time too, and needs no
// time zone name, which Windows gives in the user's language.
void LocalTimeText(char* out, size_t size) {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  if (!SystemTimeToTzSpecificLocalTime(NULL, &utc, &local)) local = utc;
  FILETIME u, l;
  SystemTimeToFileTime(&utc, &u);
  SystemTimeToFileTime(&local, &l);
  LONGLONG diff = (LONGLONG)(((ULONGLONG)l.dwHighDateTime << 32 | l.dwLowDateTime) -
                             ((ULONGLONG)u.dwHighDateTime << 32 | u.dwLowDateTime));
  int minutes = (int)(diff / 600000000LL);
  int offset = minutes < 0 ? -minutes : minutes;
  snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u %c%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
           local.wMinute, local.wSecond, minutes < 0 ? '-' : '+', offset / 60, offset % 60);
}
