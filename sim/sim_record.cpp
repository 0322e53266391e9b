// Writes the simulator's record file. Any host thread may call in; a mutex keeps lines whole
// and in the order they were written. The file is opened for appending only, so several runs
// (and several processes) can share one record file.
#include "sim_record.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "sim_system.h"

namespace {

struct Record {
  std::mutex lock;
  bool started = false;
  std::atomic<bool> on{false};
};
Record gRecord;

}  // namespace

void RecordStart() {
  std::lock_guard<std::mutex> guard(gRecord.lock);
  if (gRecord.started) return;
  gRecord.started = true;
  const std::string path = SimEnvironment("KAVREL_SIM_RECORD");
  if (path.empty() || !SimOpenRecordFile(path.c_str())) return;
  gRecord.on = true;
  char line[128];
  int len = std::snprintf(line, sizeof line, "0.000 t%lx CLOCK %s\n", SimThreadId(), SimClockText().c_str());
  SimAppendRecordFile(line, size_t(len));
}

bool RecordOn() { return gRecord.on; }

void RecordLine(const char* format, ...) {
  if (!RecordOn()) return;
  char line[512];
  int len = std::snprintf(line, sizeof line, "%.3f t%lx ", SimMsSinceLoad(), SimThreadId());
  const int room = int(sizeof line) - len - 1;  // keeps one byte for the line end
  va_list args;
  va_start(args, format);
  int more = std::vsnprintf(line + len, room, format, args);
  va_end(args);
  if (more > room - 1) more = room - 1;  // cut, as vsnprintf did
  if (more > 0) len += more;
  line[len++] = '\n';

  std::lock_guard<std::mutex> guard(gRecord.lock);
  SimAppendRecordFile(line, size_t(len));
}
