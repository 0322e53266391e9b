// The wake lock on Linux (platform/linux/wake_lock.cpp): against a logind of the test's own on a
// private bus (dbus-daemon, made the system bus through DBUS_SYSTEM_BUS_ADDRESS), on a bus
// without logind, and without any bus.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/wake_lock.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A dbus-daemon of the test's own, listening in a folder of its own.
class PrivateBus {
 public:
  PrivateBus() {
    char folder[] = "/tmp/kavrel_bus_XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    socket_ = folder_ + "/bus";
    const std::string listen = "--address=unix:path=" + socket_;
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    struct stat st;
    for (int i = 0; i < 200 && stat(socket_.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!socket_.empty()) unlink(socket_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  bool Up() const {
    struct stat st;
    return pid_ > 0 && stat(socket_.c_str(), &st) == 0;
  }
  std::string Address() const { return "unix:path=" + socket_; }

 private:
  pid_t pid_ = -1;
  std::string folder_, socket_;
};

// org.freedesktop.login1.Manager.Inhibit on the bus, served on a thread of its own. It keeps the
// read end of a pipe whose write end it hands out: the read end sees the pipe's end once the
// caller has let go of the inhibitor.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kVtable,
                                 this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
      sd_bus_flush_close_unref(bus);
      return;
    }
    bus_ = bus;
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 50000);
      }
    });
  }
  ~FakeLogind() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
    if (held_ >= 0) close(held_);
  }
  bool Up() const { return bus_ != nullptr; }

  // The arguments of the last call, and how many calls came.
  std::string Call() {
    std::lock_guard<std::mutex> guard(lock_);
    return call_;
  }
  int Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // Whether the inhibitor handed out last is let go of within `ms`: every copy of its descriptor
  // closed.
  bool ReleasedWithin(int ms) {
    std::lock_guard<std::mutex> guard(lock_);
    pollfd p{held_, POLLIN, 0};
    return held_ >= 0 && poll(&p, 1, ms) == 1 && (p.revents & POLLHUP);
  }

 private:
  static int Inhibit(sd_bus_message* m, void* self, sd_bus_error*) {
    FakeLogind* logind = static_cast<FakeLogind*>(self);
    const char *what, *who, *why, *mode;
    int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
    {
      std::lock_guard<std::mutex> guard(logind->lock_);
      logind->call_ = std::string(what) + "|" + who + "|" + why + "|" + mode;
      ++logind->calls_;
      if (logind->held_ >= 0) close(logind->held_);
      logind->held_ = ends[0];
    }
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) r = sd_bus_message_append(reply, "h", ends[1]);  // the answer takes a copy
    close(ends[1]);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string call_;
  int calls_ = 0;
  int held_ = -1;
};

TEST(WakeLock, HoldsLogindsSleepInhibitorUntilLetGo) {
  PrivateBus bus;
  if (!bus.Up()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  FakeLogind logind(bus.Address());
  ASSERT_TRUE(logind.Up());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);

  KeepSystemAwake("extracting a disc");
  EXPECT_EQ(logind.Call(), "sleep|Kavrel DVD Extract Tool|extracting a disc|block");
  EXPECT_FALSE(logind.ReleasedWithin(200)) << "held while the job runs";
  KeepSystemAwake("extracting a disc");
  EXPECT_EQ(logind.Calls(), 1) << "one inhibitor at a time";
  LetSystemSleep();
  EXPECT_TRUE(logind.ReleasedWithin(2000)) << "the inhibitor's descriptor is closed";
  LetSystemSleep();  // nothing held: nothing to do

  KeepSystemAwake("again");
  EXPECT_EQ(logind.Calls(), 2);
  EXPECT_FALSE(logind.ReleasedWithin(200));
  LetSystemSleep();
  EXPECT_TRUE(logind.ReleasedWithin(2000));
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Without logind, or without a system bus at all, the job goes on at once, without an inhibitor.
TEST(WakeLock, GoesOnAtOnceWithoutLogindOrBus) {
  PrivateBus bus;
  const std::string none = "unix:path=/nonexistent/kavrel/bus";
  for (const std::string& address : {bus.Address(), none}) {
    if (address != none && !bus.Up()) continue;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    const Clock::time_point start = Clock::now();
    KeepSystemAwake("extracting a disc");
    LetSystemSleep();
    EXPECT_LT(MsSince(start), 1200) << address;
  }
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
