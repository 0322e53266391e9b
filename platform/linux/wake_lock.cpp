// A systemd-logind "sleep" inhibitor, asked for over the system bus with sd-bus: logind keeps the
// system from suspending for as long as the file descriptor it hands back stays open. A system
// without a system bus or without logind has no inhibitor to give, and the job goes on without;
// the call to logind waits a second at most. Worker thread only.
#include "platform/wake_lock.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr uint64_t kCallTimeoutUs = 1000000;

// The inhibitor's descriptor while one is held, else -1.
int gInhibitor = -1;

// logind's descriptor from its answer, made the program's own (the answer owns the one it holds);
// -1 when there is none.
int InhibitorOf(sd_bus_message* reply) {
  int fd = -1;
  if (sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) return -1;
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

void KeepSystemAwake(const char* why) {
  if (gInhibitor >= 0) return;
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return;
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "Inhibit", &error, &reply, "ssss", "sleep", "Kavrel DVD Extract Tool", why ? why : "",
                         "block") >= 0)
    gInhibitor = InhibitorOf(reply);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
}

void LetSystemSleep() {
  if (gInhibitor < 0) return;
  close(gInhibitor);
  gInhibitor = -1;
}
