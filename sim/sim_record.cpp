// Writes the simulator's record file. Any host thread may call in; a mutex keeps lines whole
// and in the order they were written. The file handle is opened for appending only, so several
// runs (and several processes) can share one record file.
#include "sim_record.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

LONGLONG Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

// Time stamps count from when the DLL was loaded.
const LONGLONG gLoadTicks = Ticks();

struct RecordFile {
  std::mutex lock;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool started = false;
  ~RecordFile() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};
RecordFile gRecord;

}  // namespace

void RecordStart() {
  std::lock_guard<std::mutex> guard(gRecord.lock);
  if (gRecord.started) return;
  gRecord.started = true;
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("KAVREL_SIM_RECORD", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  gRecord.file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (gRecord.file == INVALID_HANDLE_VALUE) return;
  // The clock of the time stamps, so that other programs can place them on their own clock.
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  char line[96];
  int len = std::snprintf(line, sizeof line, "0.000 t%lx CLOCK qpc=%lld freq=%lld\n", GetCurrentThreadId(),
                          (long long)gLoadTicks, (long long)freq.QuadPart);
  DWORD written = 0;
  WriteFile(gRecord.file, line, DWORD(len), &written, nullptr);
}

bool RecordOn() { return gRecord.file != INVALID_HANDLE_VALUE; }

void RecordLine(const char* format, ...) {
  if (!RecordOn()) return;
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  const double ms = double(Ticks() - gLoadTicks) * 1000.0 / double(freq.QuadPart);

  char line[512];
  int len = std::snprintf(line, sizeof line, "%.3f t%lx ", ms, GetCurrentThreadId());
  const int room = int(sizeof line) - len - 1;  // keeps one byte for the line end
  va_list args;
  va_start(args, format);
  int more = std::vsnprintf(line + len, room, format, args);
  va_end(args);
  if (more > room - 1) more = room - 1;  // cut, as vsnprintf did
  if (more > 0) len += more;
  line[len++] = '\n';

  std::lock_guard<std::mutex> guard(gRecord.lock);
  DWORD written = 0;
  WriteFile(gRecord.file, line, DWORD(len), &written, nullptr);
}
