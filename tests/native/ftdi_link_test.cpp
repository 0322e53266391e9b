// The FTDI seam on Linux (platform/linux/ftdi_device.cpp) against the simulated adapter: the test
// runs with bin/sim/ first in LD_LIBRARY_PATH, so the program's own dynamic link to libftdi1.so.2
// finds the simulator. The simulator reads its settings once per process, so each case runs in a
// child process of its own (SimulatorProcess). SystemLibftdi runs without the simulator, against
// Debian's libftdi1 on a bus without the adapter.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ftdi_device.h"
#include "sim/disc_content.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kGameCube = 0x22;
constexpr uint8_t kAck = 0xaa;
constexpr uint8_t kStop = 0xba;

// The box's second line for each open failure, as the user reads it.
const char kNotFound[] =
    "No Kavrel adapter is plugged in. Check the cable and plug the adapter straight into the PC (not through a "
    "hub), then try again.";
const char kNoAccess[] =
    "The adapter cannot be opened by this user: the udev rule that gives it to the logged-in user is missing. "
    "Install the program's .deb package, or copy 60-kavrel.rules to /etc/udev/rules.d, as the section \"On "
    "Linux\" of the user guide explains; then unplug the adapter, plug it in again and try again.";
const char kHeld[] =
    "The adapter is in use by another program or driver. Close that program, unplug the adapter, plug it in again "
    "and try again.";

bool SimulatorLoaded() {
  // The simulator exports only what the program calls; the real library has every call.
  return dlsym(RTLD_DEFAULT, "ftdi_usb_find_all") != nullptr && dlsym(RTLD_DEFAULT, "ftdi_usb_open_desc") == nullptr;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The simulator's record of the process, without time stamps and thread ids.
std::vector<std::string> RecordLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t second = line.find(' ', line.find(' ') + 1);
    lines.push_back(second == std::string::npos ? line : line.substr(second + 1));
  }
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// A process where the simulator starts with `config` and records to a file of its own; the body's
// failures fail the test.
class SimulatorProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SimulatorLoaded()) << "run with bin/sim first in LD_LIBRARY_PATH"; }

  void Run(const std::string& config, const std::function<void()>& body) {
    record_ = "/tmp/kavrel_ftdi_link_" + std::to_string(getpid()) + ".txt";
    unlink(record_.c_str());
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      setenv("KAVREL_SIM_CONFIG", config.c_str(), 1);
      setenv("KAVREL_SIM_RECORD", record_.c_str(), 1);
      body();
      fflush(stdout);
      _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "with the settings \"" << config << "\"";
    unlink(record_.c_str());
  }

  std::vector<std::string> Record() const { return RecordLines(record_); }

  // The adapter, set up as the adapter link sets it up.
  static FtdiDevice* OpenAndSetUp() {
    char why[512] = "";
    FtdiDevice* device = FtdiOpen("KAVREL01", why, sizeof why);
    EXPECT_NE(device, nullptr) << why;
    if (!device) return nullptr;
    EXPECT_EQ(FtdiReset(device), 1);
    EXPECT_EQ(FtdiSetTimeouts(device, 2000, 2000), 1);
    EXPECT_EQ(FtdiPurgeReceive(device), 1);
    EXPECT_EQ(FtdiPurgeTransmit(device), 1);
    EXPECT_EQ(FtdiSetInTransferSize(device, 65536), 1);
    EXPECT_EQ(FtdiSetLatencyTimer(device, 2), 1);
    return device;
  }

  static void Send(FtdiDevice* device, uint8_t byte) {
    uint32_t sent = 0;
    EXPECT_EQ(FtdiWrite(device, &byte, 1, &sent), 1);
    EXPECT_EQ(sent, 1u);
  }

  // Reads `length` bytes: what FtdiRead returned, the bytes, and how long it took.
  struct Got {
    int result;
    std::vector<uint8_t> bytes;
    double ms;
  };
  static Got Read(FtdiDevice* device, uint32_t length) {
    Got got{0, std::vector<uint8_t>(length), 0};
    uint32_t count = 0;
    const Clock::time_point start = Clock::now();
    got.result = FtdiRead(device, got.bytes.data(), length, &count);
    got.ms = MsSince(start);
    got.bytes.resize(count);
    return got;
  }

  std::string record_;
};

bool PacketIsRight(const std::vector<uint8_t>& packet, uint64_t k) {
  if (packet.size() != kDiscPacketBytes) return false;
  std::vector<uint8_t> want(kDiscBlockBytes);
  DiscExpectedFill(kGameCube, k * kDiscBlockBytes, want.data(), kDiscBlockBytes, {});
  const uint32_t sum = DiscBlockChecksum(want.data(), kDiscBlockBytes);
  const uint8_t* t = packet.data() + kDiscBlockBytes;
  return (uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3]) == sum &&
         std::memcmp(packet.data(), want.data(), kDiscBlockBytes) == 0;
}

using FtdiLink = SimulatorProcess;

// The adapter is found by its serial among other FTDI devices, also ones this user may not open,
// and set up; no other device is ever opened.
TEST_F(FtdiLink, OpensTheAdapterAmongOtherDevicesAndSetsItUp) {
  Run("others=NANO1:locked,OTHER2", [this] {
    FtdiDevice* device = OpenAndSetUp();
    ASSERT_NE(device, nullptr);
    FtdiClose(device);
    const std::vector<std::string> lines = Record();
    for (const char* want : {"ftdi_usb_open_dev KAVREL01 -> 0", "ftdi_usb_reset -> 0", "ftdi_tciflush -> 0",
                             "ftdi_tcoflush -> 0", "ftdi_read_data_set_chunksize 65536 -> 0",
                             "ftdi_set_latency_timer 2 -> 0", "ftdi_usb_close -> 0"})
      EXPECT_TRUE(Has(lines, want)) << want;
    EXPECT_FALSE(HasPrefix(lines, "VIOLATION")) << "no other device opened, no call on a closed device";
  });
}

TEST_F(FtdiLink, OpenFailuresSayWhatTheUserCanDo) {
  static const struct {
    const char* config;
    const char* why;
  } kCases[] = {
      {"absent=1", kNotFound},
      {"others=OTHER2;absent=1", kNotFound},
      {"open_error=-4", kNoAccess},
      // Not the adapter's serial, but one that could not be read may be the adapter's.
      {"others=NANO1:locked;absent=1", kNoAccess},
      {"open_error=-5", kHeld},
      {"open_error=-7", "libftdi answered \"set baudrate failed\". Unplug the adapter, plug it in again and try again."},
      {"fail=ftdi_usb_find_all",
       "libftdi answered \"libusb_get_device_list() failed\". Unplug the adapter, plug it in again and try again."},
  };
  for (const auto& c : kCases) {
    Run(c.config, [&c] {
      char why[512] = "";
      FtdiDevice* device = FtdiOpen("KAVREL01", why, sizeof why);
      EXPECT_EQ(device, nullptr);
      EXPECT_STREQ(why, c.why) << c.config;
      if (device) FtdiClose(device);
    });
  }
}

// Each set-up call reports libftdi's failure as a failure.
TEST_F(FtdiLink, SetUpFailuresAreReported) {
  static const struct {
    const char* failing;
    int (*call)(FtdiDevice*);
  } kCases[] = {
      {"ftdi_usb_reset", FtdiReset},
      {"ftdi_tciflush", FtdiPurgeReceive},
      {"ftdi_tcoflush", FtdiPurgeTransmit},
      {"ftdi_read_data_set_chunksize", [](FtdiDevice* d) { return FtdiSetInTransferSize(d, 65536); }},
      {"ftdi_set_latency_timer", [](FtdiDevice* d) { return FtdiSetLatencyTimer(d, 2); }},
  };
  for (const auto& c : kCases) {
    Run(std::string("fail=") + c.failing + "@1", [&c] {
      char why[512] = "";
      FtdiDevice* device = FtdiOpen("KAVREL01", why, sizeof why);
      ASSERT_NE(device, nullptr) << why;
      EXPECT_EQ(c.call(device), 0) << c.failing;
      EXPECT_EQ(c.call(device), 1) << c.failing << " a second time";
      FtdiClose(device);
    });
  }
}

// The handshake and packets that come over a modelled link, so each read is made of several
// calls that each hand over what has come so far.
TEST_F(FtdiLink, ReadsAreWholeWhenTheBytesComeInPieces) {
  Run("link_bytes_per_s=2000000;packets=3;tail=100", [this] {
    FtdiDevice* device = OpenAndSetUp();
    ASSERT_NE(device, nullptr);
    Send(device, kGameCube);
    Got replies = Read(device, 2);
    EXPECT_EQ(replies.result, 1);
    EXPECT_EQ(replies.bytes, std::vector<uint8_t>({0xaa, 0xaa}));
    for (uint64_t k = 0; k < 3; ++k) {
      Got packet = Read(device, kDiscPacketBytes);
      EXPECT_EQ(packet.result, 1);
      EXPECT_TRUE(PacketIsRight(packet.bytes, k)) << "packet " << k << ", " << packet.bytes.size() << " bytes";
      EXPECT_LT(packet.ms, 1000) << "packet " << k;
      Send(device, kAck);
    }
    EXPECT_EQ(Read(device, 100).bytes.size(), 100u);
    FtdiClose(device);
    EXPECT_TRUE(Has(Record(), "CONSOLE done"));
  });
}

// A read the console leaves short ends when the read time-out has run out, with what came.
TEST_F(FtdiLink, AReadTimesOutShortAfterTheReadTimeout) {
  Run("reply2=none", [this] {
    FtdiDevice* device = OpenAndSetUp();
    ASSERT_NE(device, nullptr);
    Send(device, kGameCube);
    Got replies = Read(device, 2);
    EXPECT_EQ(replies.result, 1);
    EXPECT_EQ(replies.bytes, std::vector<uint8_t>({0xaa}));
    EXPECT_GE(replies.ms, 1995);
    EXPECT_LT(replies.ms, 2300);

    EXPECT_EQ(FtdiSetTimeouts(device, 100, 2000), 1);
    Got nothing = Read(device, 1);
    EXPECT_EQ(nothing.result, 1);
    EXPECT_TRUE(nothing.bytes.empty());
    EXPECT_GE(nothing.ms, 95);
    EXPECT_LT(nothing.ms, 400);
    FtdiClose(device);
  });
}

// The stop command: while the worker waits in a read, another thread purges both ways and writes
// the stop byte. Neither waits for the read, and the console stops.
TEST_F(FtdiLink, PurgeAndWriteFromAnotherThreadDoNotWaitForAPendingRead) {
  Run("reply_delay_ms=300", [this] {
    FtdiDevice* device = OpenAndSetUp();
    ASSERT_NE(device, nullptr);
    Send(device, kGameCube);  // the replies would come after 300 and 600 ms
    Got pending{};
    std::thread worker([&] { pending = Read(device, 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(FtdiPurgeReceive(device), 1);
    EXPECT_EQ(FtdiPurgeTransmit(device), 1);
    Send(device, kStop);
    const double stopMs = MsSince(start);
    worker.join();
    EXPECT_LT(stopMs, 50) << "the purges and the write waited for the read";
    EXPECT_EQ(pending.result, 1);
    EXPECT_TRUE(pending.bytes.empty()) << "the console stopped before its replies";
    EXPECT_GE(pending.ms, 1995);
    FtdiClose(device);
    const std::vector<std::string> lines = Record();
    EXPECT_TRUE(Has(lines, "CONSOLE stop at 0"));
    EXPECT_TRUE(Has(lines, "ftdi_write_data ba -> 1"));
    EXPECT_FALSE(HasPrefix(lines, "VIOLATION"));
  });
}

// A write the chip does not take is short once the write time-out has run out; a device error
// in a read or a write is a failure.
TEST_F(FtdiLink, WriteTimeoutsAndDeviceErrors) {
  Run("packets=3;timeout_write_ack=0;fail_write_ack=1;fail_read_packet=2", [this] {
    FtdiDevice* device = OpenAndSetUp();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(FtdiSetTimeouts(device, 2000, 300), 1);
    Send(device, kGameCube);
    EXPECT_EQ(Read(device, 2).bytes.size(), 2u);
    EXPECT_TRUE(PacketIsRight(Read(device, kDiscPacketBytes).bytes, 0));

    uint8_t ack = kAck;
    uint32_t sent = 99;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(FtdiWrite(device, &ack, 1, &sent), 1) << "a time-out is no device error";
    EXPECT_EQ(sent, 0u);
    EXPECT_GE(MsSince(start), 295);
    EXPECT_LT(MsSince(start), 1000);
    Send(device, kAck);

    EXPECT_TRUE(PacketIsRight(Read(device, kDiscPacketBytes).bytes, 1));
    EXPECT_EQ(FtdiWrite(device, &ack, 1, &sent), 0) << "the failed ACK of packet 1";
    Send(device, kAck);
    uint8_t buffer[kDiscPacketBytes];
    uint32_t got = 0;
    EXPECT_EQ(FtdiRead(device, buffer, kDiscPacketBytes, &got), 0) << "the failed read of packet 2";
    FtdiClose(device);
  });
}

// Debian's libftdi1 on a bus without the adapter: the open goes the same way as over the simulator.
TEST(SystemLibftdi, WithoutTheAdapterTheOpenSaysNoneIsPluggedIn) {
  ASSERT_FALSE(SimulatorLoaded()) << "run without bin/sim in LD_LIBRARY_PATH";
  char why[512] = "";
  FtdiDevice* device = FtdiOpen("KAVREL01", why, sizeof why);
  if (device) {
    FtdiClose(device);
    GTEST_SKIP() << "a Kavrel adapter is plugged in";
  }
  EXPECT_STREQ(why, kNotFound);
}

}  // namespace
