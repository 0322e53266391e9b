// Time on Linux.
#include "../clock.h"

#include <stdio.h>
#include <time.h>

// Whole seconds times 1000 plus the nanoseconds cut down to milliseconds; CLOCK_MONOTONIC keeps
// counting through changes to the wall clock.
uint64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

void SleepMs(uint32_t ms) {
  struct timespec pause = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  // On a signal, nanosleep leaves the time still to sleep in `pause`, so the loop sleeps only the
  // rest.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

void LocalTimeText(char* out, size_t size) {
  time_t now = time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) gmtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC: -19800 gives -330 minutes, printed as "-05:30".
  long minutes = local.tm_gmtoff / 60;
  long offset = minutes < 0 ? -minutes : minutes;
  snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d %c%02ld:%02ld", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, minutes < 0 ? '-' : '+', offset / 60,
           offset % 60);
}
