// The simulator on Linux: getenv, CLOCK_MONOTONIC and write(2) on a file opened with O_APPEND.
#include "sim_system.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int64_t MonotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Time stamps count from when the library was loaded.
const int64_t gLoadNs = MonotonicNs();

struct RecordFile {
  int fd = -1;
  ~RecordFile() {
    if (fd >= 0) close(fd);
  }
};
RecordFile gFile;

}  // namespace

std::string SimEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

double SimMsSinceLoad() { return double(MonotonicNs() - gLoadNs) / 1e6; }

unsigned long SimThreadId() { return (unsigned long)gettid(); }

bool SimOpenRecordFile(const char* path) {
  gFile.fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return gFile.fd >= 0;
}

void SimAppendRecordFile(const char* bytes, size_t length) {
  ssize_t written = write(gFile.fd, bytes, length);
  (void)written;  // a record that cannot be written shows as lines missing
}

std::string SimClockText() {
  char text[64];
  std::snprintf(text, sizeof text, "monotonic_ns=%lld", (long long)gLoadNs);
  return text;
}
