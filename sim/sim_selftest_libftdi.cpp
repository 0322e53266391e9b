// Checks the simulated libftdi1.so.2 on its own, before any program relies on it: loads the
// library from bin/sim/ beside this program, plays the host through libftdi's calls (the bus, the
// open failures, reads that answer with what has come, the handshake and packets, purges and the
// stop, injected faults), and measures how fast a whole GameCube disc is served. The library reads
// its configuration once per process, so each check runs in a child process of its own. Exits 0
// when all passed.
#include <dlfcn.h>
#include <ftdi.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "disc_content.h"
#include "sim_selftest_common.h"

namespace {

constexpr uint8_t kGameCube = 0x22;
constexpr uint8_t kAck = 0xaa;
constexpr uint8_t kStop = 0xba;
constexpr int kVendor = 0x0403;
constexpr int kProduct = 0x6001;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string BesideMe(const char* name) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string dir(path, n > 0 ? size_t(n) : 0);
  return dir.substr(0, dir.find_last_of('/') + 1) + name;
}

// The library, loaded with one configuration (it reads it once, on its first call).
struct Sim {
  void* library = nullptr;
  ftdi_context* (*New)();
  void (*Free)(ftdi_context*);
  const char* (*ErrorString)(ftdi_context*);
  int (*FindAll)(ftdi_context*, ftdi_device_list**, int, int);
  void (*ListFree)(ftdi_device_list**);
  int (*GetStrings)(ftdi_context*, libusb_device*, char*, int, char*, int, char*, int);
  int (*OpenDev)(ftdi_context*, libusb_device*);
  int (*Close)(ftdi_context*);
  int (*Reset)(ftdi_context*);
  int (*PurgeRx)(ftdi_context*);
  int (*PurgeTx)(ftdi_context*);
  int (*SetChunkSize)(ftdi_context*, unsigned);
  int (*SetLatency)(ftdi_context*, unsigned char);
  int (*ReadData)(ftdi_context*, unsigned char*, int);
  int (*WriteData)(ftdi_context*, const unsigned char*, int);
  std::string recordPath;

  Sim(const char* config, const char* recordName = nullptr) {
    setenv("KAVREL_SIM_CONFIG", config, 1);
    if (recordName) {
      recordPath = std::string("/tmp/") + recordName;
      unlink(recordPath.c_str());
      setenv("KAVREL_SIM_RECORD", recordPath.c_str(), 1);
    } else {
      unsetenv("KAVREL_SIM_RECORD");
    }
    library = dlopen(BesideMe("sim/libftdi1.so.2").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::printf("cannot load sim/libftdi1.so.2 beside the self-test: %s\n", dlerror());
      std::exit(2);
    }
    Bind(New, "ftdi_new");
    Bind(Free, "ftdi_free");
    Bind(ErrorString, "ftdi_get_error_string");
    Bind(FindAll, "ftdi_usb_find_all");
    Bind(ListFree, "ftdi_list_free");
    Bind(GetStrings, "ftdi_usb_get_strings");
    Bind(OpenDev, "ftdi_usb_open_dev");
    Bind(Close, "ftdi_usb_close");
    Bind(Reset, "ftdi_usb_reset");
    Bind(PurgeRx, "ftdi_tciflush");
    Bind(PurgeTx, "ftdi_tcoflush");
    Bind(SetChunkSize, "ftdi_read_data_set_chunksize");
    Bind(SetLatency, "ftdi_set_latency_timer");
    Bind(ReadData, "ftdi_read_data");
    Bind(WriteData, "ftdi_write_data");
  }

  template <typename F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(library, name));
    if (!f) {
      std::printf("sim/libftdi1.so.2 lacks %s\n", name);
      std::exit(2);
    }
  }

  // Lists the bus and opens the device with this serial, as the program does: 0 or the failure.
  int OpenBySerial(ftdi_context* c, const char* serial) {
    ftdi_device_list* list = nullptr;
    const int count = FindAll(c, &list, kVendor, kProduct);
    int result = count < 0 ? count : -3;
    for (ftdi_device_list* d = list; d; d = d->next) {
      char found[64] = "";
      if (GetStrings(c, d->dev, nullptr, 0, nullptr, 0, found, sizeof found) != 0) continue;
      if (std::strcmp(found, serial) == 0) {
        result = OpenDev(c, d->dev);
        break;
      }
    }
    ListFree(&list);
    return result;
  }

  // An open adapter, set up as the program sets it up.
  ftdi_context* Open() {
    ftdi_context* c = New();
    Check(c && OpenBySerial(c, "KAVREL01") == 0, "open KAVREL01");
    Check(Reset(c) == 0 && PurgeRx(c) == 0 && PurgeTx(c) == 0, "reset and purges");
    Check(SetChunkSize(c, 65536) == 0 && SetLatency(c, 2) == 0, "chunk size and latency timer");
    return c;
  }

  int Put(ftdi_context* c, uint8_t b) { return WriteData(c, &b, 1); }

  // What one call hands over.
  std::vector<uint8_t> GetOnce(ftdi_context* c, int n, int* result = nullptr) {
    std::vector<uint8_t> buf(size_t(n > 0 ? n : 0));
    const int r = ReadData(c, buf.data(), n);
    if (result) *result = r;
    buf.resize(r > 0 ? size_t(r) : 0);
    return buf;
  }

  // Calls until `n` bytes have come or `timeoutMs` has passed, as the program's read does.
  std::vector<uint8_t> Get(ftdi_context* c, size_t n, uint32_t timeoutMs = 2000) {
    std::vector<uint8_t> buf(n);
    size_t got = 0;
    const Clock::time_point start = Clock::now();
    while (got < n && MsSince(start) < timeoutMs) {
      const int r = ReadData(c, buf.data() + got, int(n - got));
      if (r < 0) break;
      got += size_t(r);
    }
    buf.resize(got);
    return buf;
  }

  std::vector<std::string> RecordLines() const { return ReadRecordLines(recordPath); }
};


void CheckRecordHas(const Sim& sim, std::initializer_list<const char*> wanted) {
  const std::vector<std::string> lines = sim.RecordLines();
  for (const char* want : wanted) Check(Has(lines, want), std::string("record has: ") + want);
  for (const std::string& l : lines) Check(l.rfind("MALFORMED", 0) != 0, "record line: " + l);
}

bool PacketIsRight(const std::vector<uint8_t>& packet, uint64_t k) {
  if (packet.size() != kDiscPacketBytes) return false;
  static std::vector<uint8_t> want(kDiscBlockBytes);
  DiscExpectedFill(kGameCube, k * kDiscBlockBytes, want.data(), kDiscBlockBytes, {});
  const uint32_t sum = DiscBlockChecksum(want.data(), kDiscBlockBytes);
  const uint8_t* t = packet.data() + kDiscBlockBytes;
  const uint32_t trailer = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
  return trailer == sum && std::memcmp(packet.data(), want.data(), kDiscBlockBytes) == 0;
}

// Runs a check in a process of its own: the library reads its configuration once per process.
template <typename F>
void InChild(F check) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    gFailures = 0;  // the child counts its own
    check();
    std::fflush(stdout);
    std::_Exit(gFailures > 100 ? 100 : gFailures);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const int failed = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (!WIFEXITED(status)) std::printf("FAIL: a check ended abnormally\n");
  gFailures += failed;
}

// The library exports libftdi's functions the program calls, and nothing of its own.
void CheckExports() {
  Sim sim("");
  for (const char* name : {"ftdi_usb_open_desc", "ftdi_init", "_Z10RecordLinePKcz", "_Z12TheSimDevicev"})
    Check(dlsym(sim.library, name) == nullptr, std::string("not exported: ") + name);
}

// What the bus shows and how the open ends, for each configuration of the open.
void CheckOpenOutcomes() {
  static const struct {
    const char* config;
    const char* listed;  // each device's get_strings result: its serial, or "-4"
    int open;            // ftdi_usb_open_dev of the adapter, when it is listed
    const char* error;
  } kCases[] = {
      {"", "KAVREL01", 0, nullptr},
      {"absent=1", "", 0, nullptr},
      {"open_error=-3", "", 0, nullptr},
      {"open_error=-4", "-4", -4, "libusb_open() failed"},
      {"open_error=-5", "KAVREL01", -5, "unable to claim usb device. Make sure the default FTDI driver is not in use"},
      {"open_error=-7", "KAVREL01", -7, "set baudrate failed"},
      {"others=NANO1:locked,OTHER2", "-4 OTHER2 KAVREL01", 0, nullptr},
      {"serial=ABC", "ABC", 0, nullptr},
  };
  for (const auto& c : kCases) {
    InChild([&] {
      Sim sim(c.config);
      ftdi_context* ctx = sim.New();
      ftdi_device_list* list = nullptr;
      const int count = sim.FindAll(ctx, &list, kVendor, kProduct);
      std::string listed;
      int nodes = 0;
      libusb_device* adapter = nullptr;
      for (ftdi_device_list* d = list; d; d = d->next, ++nodes) {
        char serial[64] = "";
        const int r = sim.GetStrings(ctx, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial);
        listed += (listed.empty() ? "" : " ") + (r == 0 ? std::string(serial) : std::to_string(r));
        if (d->next == nullptr) adapter = d->dev;  // the adapter is listed last
      }
      Check(count == nodes, std::string(c.config) + ": count");
      Check(listed == c.listed, std::string(c.config) + ": listed " + listed);
      if (adapter) {
        const int open = sim.OpenDev(ctx, adapter);
        Check(open == c.open, std::string(c.config) + ": open gives " + std::to_string(open));
        if (c.error) Check(std::string(sim.ErrorString(ctx)) == c.error, std::string(c.config) + ": error text");
        Check((ctx->usb_dev != nullptr) == (open == 0), std::string(c.config) + ": usb_dev set only when open");
      }
      sim.ListFree(&list);
      Check(list == nullptr, "list freed");
      sim.Free(ctx);
    });
  }
}

// One adapter, one holder: a second context cannot claim it; another device on the bus is never
// to be opened.
void CheckSecondOpenAndOtherDevice() {
  Sim sim("others=OTHER2", "kavrel_sim_libftdi_second.txt");
  ftdi_context* first = sim.Open();
  ftdi_context* second = sim.New();
  Check(sim.OpenBySerial(second, "KAVREL01") == -5, "a second open finds the adapter claimed");
  ftdi_device_list* list = nullptr;
  sim.FindAll(second, &list, kVendor, kProduct);
  Check(sim.OpenDev(second, list->dev) == -5, "another device is refused");
  sim.ListFree(&list);
  Check(sim.Close(first) == 0 && first->usb_dev == nullptr, "close");
  Check(sim.OpenBySerial(second, "KAVREL01") == 0, "open again once closed");
  sim.Free(second);  // closes, as libftdi's does
  sim.Free(first);
  CheckRecordHas(sim, {"ftdi_usb_find_all 0403 6001 -> 2", "ftdi_usb_get_strings -> 0 serial=OTHER2",
                       "ftdi_usb_open_dev KAVREL01 -> 0", "ftdi_usb_open_dev KAVREL01 -> -5",
                       "VIOLATION open-other-device OTHER2", "ftdi_usb_close -> 0", "ftdi_free closed the device"});
}

// A read hands over what has come, without waiting for the rest; with nothing there it waits one
// period of the latency timer. A purge meanwhile throws away what came before it.
void CheckReadsAnswerWithWhatCame() {
  Sim sim("reply_delay_ms=150;preload=55;stall=0", "kavrel_sim_libftdi_reads.txt");
  ftdi_context* c = sim.New();
  Check(sim.OpenBySerial(c, "KAVREL01") == 0, "open");
  for (unsigned latency : {16u, 2u}) {
    if (latency != 16) sim.SetLatency(c, uint8_t(latency));
    const Clock::time_point start = Clock::now();
    int r = -9;
    sim.GetOnce(c, 10, &r);
    const double ms = MsSince(start);
    Check(r == 0 && ms >= latency - 1 && ms < latency + 40,
          "an empty read with the timer at " + std::to_string(latency) + " ms took " + std::to_string(ms) + " ms");
  }
  sim.Put(c, kGameCube);  // 55 now, aa after 150 ms, aa after 300 ms
  const Clock::time_point start = Clock::now();
  Check(Hex(sim.GetOnce(c, 10)) == "55", "a read takes what has come");
  Check(MsSince(start) < 50, "without waiting for the rest");
  std::vector<uint8_t> replies;
  std::thread reader([&] { replies = sim.Get(c, 2, 3000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Check(sim.PurgeRx(c) == 0, "purge under a pending read");
  reader.join();
  Check(Hex(replies) == "aaaa", "the replies come in their time: " + Hex(replies));
  Check(MsSince(start) >= 290, "after their delays");
  Check(sim.Put(c, kStop) == 1, "stop");
  Check(sim.Get(c, 1, 100).empty(), "nothing after a stop");
  sim.Close(c);
  int r = 0;
  sim.GetOnce(c, 1, &r);
  Check(r == -666 && std::string(sim.ErrorString(c)) == "USB device unavailable", "a read on a closed context");
  sim.Free(c);
  CheckRecordHas(sim, {"ftdi_set_latency_timer 2 -> 0", "CONSOLE command 22", "ftdi_write_data 22 -> 1",
                       "ftdi_read_data 10 -> 1", "ftdi_tciflush -> 0", "ftdi_write_data ba -> 1",
                       "CONSOLE stop at 0", "ftdi_read_data 1 -> -666", "VIOLATION call-on-invalid-handle ftdi_read_data"});
}

// The handshake, packets read in pieces as they come, the tail, and injected faults on the way.
void CheckTransferAndFaults() {
  Sim sim("packets=4;tail=1000;fail_read_packet=1;fail_write_ack=2;timeout_write_ack=3;fail=ftdi_tcoflush@2",
          "kavrel_sim_libftdi_transfer.txt");
  ftdi_context* c = sim.Open();
  c->usb_write_timeout = 200;
  Check(sim.PurgeTx(c) == -1 && std::string(sim.ErrorString(c)) == "FTDI purge of TX buffer failed",
        "the second TX purge fails as asked");
  sim.Put(c, kGameCube);
  Check(Hex(sim.Get(c, 2)) == "aaaa", "two replies");
  Check(PacketIsRight(sim.Get(c, kDiscPacketBytes), 0), "packet 0");
  sim.Put(c, kAck);
  int r = 0;
  sim.GetOnce(c, int(kDiscPacketBytes), &r);
  Check(r == -1 && std::string(sim.ErrorString(c)) == "usb bulk read failed", "the read of packet 1 fails");
  Check(PacketIsRight(sim.Get(c, kDiscPacketBytes), 1), "packet 1 read again");
  sim.Put(c, kAck);
  Check(PacketIsRight(sim.Get(c, kDiscPacketBytes), 2), "packet 2");
  Check(sim.Put(c, kAck) == -1, "the ACK of packet 2 fails");
  Check(sim.Put(c, kAck) == 1, "and goes again");
  Check(PacketIsRight(sim.Get(c, kDiscPacketBytes), 3), "packet 3");
  const Clock::time_point start = Clock::now();
  Check(sim.Put(c, kAck) == -1, "the ACK of packet 3 times out");
  Check(MsSince(start) >= 195, "once the context's write time-out has run out");
  Check(sim.Get(c, 1, 50).empty(), "the console did not see it");
  Check(sim.Put(c, kAck) == 1, "ACK of packet 3 again");
  std::vector<uint8_t> tail = sim.Get(c, 1000), want(1000);
  DiscContentFill(kGameCube, 4 * kDiscBlockBytes, want.data(), want.size());
  Check(tail == want, "tail content");
  sim.Free(c);
  CheckRecordHas(sim, {"ftdi_read_data_set_chunksize 65536 -> 0", "ftdi_tcoflush -> -1", "ftdi_read_data 61444 -> 61444",
                       "ftdi_read_data 61444 -> -1", "ftdi_write_data aa -> -1", "CONSOLE ack 3", "CONSOLE tail 1000",
                       "CONSOLE done"});
}

// A close while a read waits on the other thread is the program's fault, and recorded.
void CheckCloseDuringRead() {
  Sim sim("", "kavrel_sim_libftdi_close.txt");
  ftdi_context* c = sim.Open();
  sim.SetLatency(c, 255);
  int r = 0;
  // The read returns empty after the timer's 255 ms: the close comes well before.
  std::thread reader = StartOnThread([&] { sim.GetOnce(c, 1, &r); }, 50);
  sim.Close(c);
  reader.join();
  Check(r == -1, "a read cut short by a close fails");
  sim.Free(c);
  CheckRecordHas(sim, {"VIOLATION close-during-call ftdi_read_data"});
}

// A whole GameCube disc the way the program reads it: packet, trailer check, ACK.
void MeasureThroughput(const char* label, const char* config, const char* recordName) {
  Sim sim(config, recordName);
  ftdi_context* c = sim.Open();
  DiscLayout layout;
  DiscDefaultLayout(kGameCube, &layout);
  std::vector<uint8_t> want(kDiscBlockBytes);
  const Clock::time_point start = Clock::now();
  sim.Put(c, kGameCube);
  sim.Get(c, 2);
  uint64_t bad = 0;
  for (uint64_t k = 0; k < layout.packets; ++k) {
    const std::vector<uint8_t> packet = sim.Get(c, kDiscPacketBytes);
    const uint8_t* t = packet.data() + kDiscBlockBytes;
    if (packet.size() != kDiscPacketBytes ||
        DiscBlockChecksum(packet.data(), kDiscBlockBytes) !=
            (uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3])) {
      ++bad;
      break;
    }
    if (k % 997 == 0) {  // a sample of the content, so the measure stays the simulator's
      DiscContentFill(kGameCube, k * kDiscBlockBytes, want.data(), kDiscBlockBytes);
      if (std::memcmp(want.data(), packet.data(), kDiscBlockBytes) != 0) ++bad;
    }
    sim.Put(c, kAck);
  }
  const std::vector<uint8_t> tail = sim.Get(c, layout.tailBytes);
  const double seconds = MsSince(start) / 1000;
  sim.Free(c);
  Check(bad == 0, "every packet of the disc right");
  Check(tail.size() == layout.tailBytes, "tail of the disc");
  const double bytes = double(layout.packets) * kDiscBlockBytes + layout.tailBytes;
  std::printf("GameCube disc, %s: %.0f MB in %.2f s = %.0f MB/s\n", label, bytes / 1e6, seconds, bytes / 1e6 / seconds);
}

}  // namespace

int main() {
  InChild(CheckExports);
  CheckOpenOutcomes();
  InChild(CheckSecondOpenAndOtherDevice);
  InChild(CheckReadsAnswerWithWhatCame);
  InChild(CheckTransferAndFaults);
  InChild(CheckCloseDuringRead);
  InChild([] { MeasureThroughput("no record", "", nullptr); });
  InChild([] { MeasureThroughput("record=off", "record=off", "kavrel_sim_libftdi_speed.txt"); });
  InChild([] { MeasureThroughput("every call recorded", "", "kavrel_sim_libftdi_speed.txt"); });
  std::printf(gFailures ? "%d check(s) failed\n" : "all checks passed\n", gFailures);
  return gFailures ? 1 : 0;
}
