// The simulator on Windows: the environment block, QueryPerformanceCounter and WriteFile.
#include "sim_system.h"

#include <windows.h>

#include <cstdio>

namespace {

LONGLONG Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

LONGLONG Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// Time stamps count from when the DLL was loaded.
const LONGLONG gLoadTicks = Ticks();

struct RecordFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~RecordFile() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
RecordFile gFile;

}  // namespace

std::string SimEnvironment(const char* name) {
  // Not getenv: the C runtime keeps its own copy, made before the host set the variable.
  std::string text;
  DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size > 0) {
    text.resize(size);
    text.resize(GetEnvironmentVariableA(name, &text[0], size));
  }
  return text;
}

double SimMsSinceLoad() { return double(Ticks() - gLoadTicks) * 1000.0 / double(Frequency()); }

unsigned long SimThreadId() { return GetCurrentThreadId(); }

bool SimOpenRecordFile(const char* path) {
  gFile.handle = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  return gFile.handle != INVALID_HANDLE_VALUE;
}

void SimAppendRecordFile(const char* bytes, size_t length) {
  DWORD written = 0;
  WriteFile(gFile.handle, bytes, DWORD(length), &written, nullptr);
}

std::string SimClockText() {
  char text[64];
  std::snprintf(text, sizeof text, "qpc=%lld freq=%lld", (long long)gLoadTicks, (long long)Frequency());
  return text;
}
