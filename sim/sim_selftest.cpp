// Checks the simulated adapter on its own, before any program relies on it: loads the
// ftd2xx.dll beside this program once per configuration, plays the host through the exchanges
// and faults the console knows, and measures how fast a whole GameCube disc is served. Runs on
// its main thread, plus one reader thread in the concurrency checks. Exits 0 when all passed.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "disc_content.h"
#include "sim_config.h"
#include "sim_link.h"
#include "sim_selftest_common.h"

// The two D2XX types the bound exports use. Status 0 is success, and the checks below expect 1, 2
// and 4 for the other outcomes they provoke.
typedef void* FT_HANDLE;
typedef ULONG FT_STATUS;

namespace {

// Bytes of the exchange as the host sees them: 0x22 asks for a GameCube disc, 0xaa accepts a
// packet (and is also what the console sends twice after a command), 0xbb asks for the last packet
// again, and 0xba stops the exchange.
constexpr uint8_t kGameCube = 0x22;
constexpr uint8_t kAck = 0xaa;
constexpr uint8_t kResend = 0xbb;
constexpr uint8_t kStop = 0xba;

// The directory comes from this executable's own path, cut after its last slash or backslash. With
// no separator, find_last_of gives npos, npos + 1 wraps to 0, and the result is `name` alone.
std::string BesideMe(const char* name) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of("\\/") + 1) + name;
}

// One load of the simulator with one configuration (it reads its configuration once).
struct Sim {
  // Each export is bound by the constructor, and Bind exits when one is missing, so every pointer
  // is set once a Sim exists.
  HMODULE dll = nullptr;
  FT_STATUS(WINAPI* OpenEx)(PVOID, DWORD, FT_HANDLE*);
  FT_STATUS(WINAPI* SetTimeouts)(FT_HANDLE, ULONG, ULONG);
  FT_STATUS(WINAPI* Purge)(FT_HANDLE, ULONG);
  FT_STATUS(WINAPI* SetLatencyTimer)(FT_HANDLE, UCHAR);
  FT_STATUS(WINAPI* Read)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
  FT_STATUS(WINAPI* Write)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
  FT_STATUS(WINAPI* Close)(FT_HANDLE);
  std::string recordPath;

  // The environment must be set before LoadLibraryA, because the simulator reads its configuration
  // once. Each check builds its Sim in its own scope, so the destructor frees the library before
  // the next configuration is set.
  Sim(const char* config, const char* recordName = nullptr) {
    SetEnvironmentVariableA("KAVREL_SIM_CONFIG", config);
    if (recordName) {
      char dir[MAX_PATH];
      GetTempPathA(MAX_PATH, dir);
      recordPath = std::string(dir) + recordName;
      // The record is appended to, so lines left by an earlier run would let the Has checks pass
      // on stale text.
      DeleteFileA(recordPath.c_str());
    }
    // A null value deletes the variable, so a Sim without a record name does not inherit the
    // previous Sim's record file.
    SetEnvironmentVariableA("KAVREL_SIM_RECORD", recordName ? recordPath.c_str() : nullptr);
    dll = LoadLibraryA(BesideMe("ftd2xx.dll").c_str());
    if (!dll) {
      std::printf("cannot load ftd2xx.dll beside the self-test\n");
      std::exit(2);
    }
    Bind(OpenEx, "FT_OpenEx");
    Bind(SetTimeouts, "FT_SetTimeouts");
    Bind(Purge, "FT_Purge");
    Bind(SetLatencyTimer, "FT_SetLatencyTimer");
    Bind(Read, "FT_Read");
    Bind(Write, "FT_Write");
    Bind(Close, "FT_Close");
  }
  ~Sim() { FreeLibrary(dll); }

  // The cast goes through void* to turn GetProcAddress's result into the pointer type. Exit code 2
  // marks a broken setup, apart from code 1 for failed checks.
  template <typename F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    if (!f) {
      std::printf("ftd2xx.dll lacks %s\n", name);
      std::exit(2);
    }
  }

  // Opens by serial (flag 1) and gives reads and writes the same time-out. A failed open is
  // counted as a check failure, and the null handle is still returned.
  FT_HANDLE Open(ULONG readTimeoutMs) {
    FT_HANDLE h = nullptr;
    Check(OpenEx(const_cast<char*>("KAVREL01"), 1, &h) == 0 && h, "open KAVREL01");
    Check(SetTimeouts(h, readTimeoutMs, readTimeoutMs) == 0, "set time-outs");
    return h;
  }
  // Only the status is returned. The count of bytes sent is dropped.
  FT_STATUS Put(FT_HANDLE h, uint8_t b) {
    DWORD sent = 0;
    return Write(h, &b, 1, &sent);
  }
  // A single FT_Read whose result is trimmed to what arrived, so a time-out gives a short or empty
  // vector. Pass `status` to see the call's result.
  std::vector<uint8_t> Get(FT_HANDLE h, DWORD n, FT_STATUS* status = nullptr) {
    std::vector<uint8_t> buf(n);
    DWORD got = 0;
    FT_STATUS s = Read(h, buf.data(), n, &got);
    if (status) *status = s;
    buf.resize(got);
    return buf;
  }
  // With no record name the path is empty, fopen fails and the list is empty.
  std::vector<std::string> RecordLines() const { return ReadRecordLines(recordPath); }
};


// True if `packet` is packet k of the method: right length, content and trailer.
bool PacketIsRight(const std::vector<uint8_t>& packet, uint8_t method, uint64_t k,
                   const std::vector<uint64_t>& zeros) {
  // A packet is one block followed by a 4-byte big-endian checksum. `zeros` lists the packets a
  // configuration zeroes, taken from ZeroPackets, and DiscExpectedFill builds the expected block
  // with them. The static buffer saves one block's allocation per call.
  if (packet.size() != kDiscPacketBytes) return false;
  static std::vector<uint8_t> want(kDiscBlockBytes);
  DiscExpectedFill(method, k * kDiscBlockBytes, want.data(), kDiscBlockBytes, zeros);
  const uint32_t sum = DiscBlockChecksum(want.data(), kDiscBlockBytes);
  const uint8_t* t = packet.data() + kDiscBlockBytes;
  // Big-endian: trailer bytes 12 34 56 78 read as 0x12345678.
  const uint32_t trailer = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
  return trailer == sum && std::memcmp(packet.data(), want.data(), kDiscBlockBytes) == 0;
}

// Plays a host that checks every packet's trailer and asks again until it is right.
void ReceivePackets(Sim& sim, FT_HANDLE h, uint64_t count, std::vector<int>* resends,
                    const std::vector<uint64_t>& zeros) {
  // `k` advances only on a packet whose trailer matches its block. A short or timed-out read
  // counts as invalid and is answered with a resend. Content is checked only after that decision,
  // so a packet with wrong content but a matching trailer is still acknowledged, and only the
  // check fails.
  resends->assign(count, 0);
  for (uint64_t k = 0; k < count;) {
    std::vector<uint8_t> p = sim.Get(h, kDiscPacketBytes);
    bool valid = p.size() == kDiscPacketBytes &&
                 DiscBlockChecksum(p.data(), kDiscBlockBytes) ==
                     (uint32_t(p[kDiscBlockBytes]) << 24 | uint32_t(p[kDiscBlockBytes + 1]) << 16 |
                      uint32_t(p[kDiscBlockBytes + 2]) << 8 | p[kDiscBlockBytes + 3]);
    if (!valid) {
      // The sixth invalid delivery of one packet ends the run, so a console that never repairs a
      // packet cannot loop forever.
      if (++(*resends)[k] > 5) {
        Check(false, "packet " + std::to_string(k) + " never arrived right");
        return;
      }
      sim.Put(h, kResend);
      continue;
    }
    Check(PacketIsRight(p, kGameCube, k, zeros), "content of packet " + std::to_string(k));
    sim.Put(h, kAck);
    ++k;
  }
}

void CheckBasics() {
  // Three packets then 1000 tail bytes. The record file lets the end of the check compare the
  // calls and console events that were logged.
  Sim sim("packets=3;tail=1000", "kavrel_sim_basics.txt");
  FT_HANDLE h = nullptr;
  // A wrong serial and a second open of the held adapter both give status 2.
  Check(sim.OpenEx(const_cast<char*>("OTHER"), 1, &h) == 2, "open with a wrong serial fails");
  h = sim.Open(1000);
  FT_HANDLE second = nullptr;
  Check(sim.OpenEx(const_cast<char*>("KAVREL01"), 1, &second) == 2, "a second open fails");
  Check(sim.Purge(h, 1) == 0, "purge");

  Check(sim.Put(h, kGameCube) == 0, "write the command");
  Check(Hex(sim.Get(h, 2)) == "aaaa", "two replies");
  std::vector<int> resends;
  ReceivePackets(sim, h, 3, &resends, {});
  Check(resends == std::vector<int>(3, 0), "no resends on a clean disc");
  // The tail continues the disc right after the three blocks, at content offset 3 ×
  // kDiscBlockBytes. The trailers are not part of the content.
  std::vector<uint8_t> tail = sim.Get(h, 1000), want(1000);
  DiscContentFill(kGameCube, 3 * kDiscBlockBytes, want.data(), want.size());
  Check(tail == want, "tail content");

  // The time-out is shortened so the empty read can be timed. The 40 to 1000 ms window leaves room
  // for timer granularity and a busy host.
  sim.SetTimeouts(h, 50, 50);
  auto start = std::chrono::steady_clock::now();
  Check(sim.Get(h, 1).empty(), "nothing after the tail");
  auto waited = std::chrono::steady_clock::now() - start;
  Check(waited >= std::chrono::milliseconds(40) && waited < std::chrono::milliseconds(1000),
        "read time-out of 50 ms");
  // The record must show "CONSOLE ignored bb" for this.
  sim.Put(h, kResend);  // the console is idle: ignored

  Check(sim.Close(h) == 0, "close");
  FT_STATUS status = 0;
  // A read on the closed handle gives status 1 and a VIOLATION line instead of reaching the
  // console.
  sim.Get(h, 1, &status);
  Check(status == 1, "read on a closed handle");
  Check(sim.Close(nullptr) == 1, "close of a null handle");
  FT_HANDLE again = sim.Open(1000);
  Check(again != h, "a reopened handle is new");
  sim.Close(again);

  const std::vector<std::string> lines = sim.RecordLines();
  // 61444 is kDiscPacketBytes, the size each packet read asks for.
  for (const char* want : {"FT_OpenEx OTHER 1 -> 2", "FT_OpenEx KAVREL01 1 -> 0",
                           "FT_SetTimeouts 1000 1000 -> 0", "FT_Purge 1 -> 0",
                           "CONSOLE command 22", "FT_Write 22 -> 0 sent=1", "FT_Read 2 -> 0 got=2",
                           "FT_Read 61444 -> 0 got=61444", "CONSOLE ack 2", "CONSOLE tail 1000",
                           "CONSOLE done", "FT_Read 1 -> 0 got=0", "CONSOLE ignored bb",
                           "FT_Close -> 0", "VIOLATION call-on-closed-handle FT_Read",
                           "FT_Read 1 -> 1 got=0", "VIOLATION call-on-invalid-handle FT_Close"})
    Check(Has(lines, want), std::string("record has: ") + want);
  // A line the reader could not split into time, thread and text comes back prefixed MALFORMED,
  // and any such line fails.
  for (const std::string& l : lines) Check(l.rfind("MALFORMED", 0) != 0, "record line: " + l);
}

void CheckDamage() {
  // Each damage entry is packet:kind. The expected resends {0,1,2,1,1,0,0} follow from it: data,
  // short and drop each cost one resend, trailerx2 costs two, and zero costs none, because a
  // zeroed block still matches its own trailer. That packet is then judged against `zeros`.
  const char* config = "packets=7;timeout_cap_ms=50;damage=1:data,2:trailerx2,3:short,4:drop,5:zero";
  Sim sim(config);
  FT_HANDLE h = sim.Open(2000);
  sim.Put(h, kGameCube);
  Check(Hex(sim.Get(h, 2)) == "aaaa", "replies before a damaged disc");
  std::vector<int> resends;
  const std::vector<uint64_t> zeros = ParseSimConfig(config).ZeroPackets();
  Check(zeros == std::vector<uint64_t>{5}, "zero packets from the configuration");
  ReceivePackets(sim, h, 7, &resends, zeros);
  Check(resends == std::vector<int>({0, 1, 2, 1, 1, 0, 0}), "one resend per damaged delivery");
  sim.Close(h);
}

// A reply that is not 0xaa, or none, ends the exchange after what was sent.
void CheckReplies() {
  // Each case reads up to 3 bytes after the command. preload=11 puts a byte in the buffer before
  // the command, so it comes first. absent=1 makes the open fail, and "no device" marks that case
  // instead of reply bytes.
  static const struct { const char* config; const char* bytes; } kCases[] = {
      {"timeout_cap_ms=30;reply1=55", "55"},
      {"timeout_cap_ms=30;reply1=none", ""},
      {"timeout_cap_ms=30;reply2=00", "aa00"},
      {"timeout_cap_ms=30;reply2=none", "aa"},
      {"timeout_cap_ms=30;preload=11;packets=1;tail=0", "11aaaa"},
      {"timeout_cap_ms=30;absent=1", "no device"},
  };
  for (const auto& c : kCases) {
    Sim sim(c.config);
    FT_HANDLE h = nullptr;
    if (sim.OpenEx(const_cast<char*>("KAVREL01"), 1, &h) != 0) {
      Check(std::string(c.bytes) == "no device", std::string(c.config) + ": open");
      continue;
    }
    sim.Put(h, kGameCube);
    Check(Hex(sim.Get(h, 3)) == c.bytes, std::string(c.config) + ": replies");
    sim.Close(h);
  }
}

void CheckStallAndStop() {
  // stall=2 means packets 0 and 1 arrive and packet 2 never does.
  Sim sim("packets=5;stall=2;timeout_cap_ms=50", "kavrel_sim_stall.txt");
  FT_HANDLE h = sim.Open(2000);
  sim.Put(h, kGameCube);
  sim.Get(h, 2);
  for (int k = 0; k < 2; ++k) {
    Check(sim.Get(h, kDiscPacketBytes).size() == kDiscPacketBytes, "packet before the stall");
    sim.Put(h, kAck);
  }
  Check(sim.Get(h, kDiscPacketBytes).empty(), "stalled packet never comes");
  sim.Put(h, kResend);
  Check(sim.Get(h, 1).empty(), "a resend does not wake a stalled console");
  // After the stop the console ignores the ACK, which the record shows as "CONSOLE ignored aa". A
  // fresh command is still answered.
  sim.Put(h, kStop);
  sim.Put(h, kAck);
  Check(sim.Get(h, 1).empty(), "nothing after a stop");
  sim.Put(h, kGameCube);
  Check(Hex(sim.Get(h, 2)) == "aaaa", "a new command after a stop");
  sim.Close(h);
  const std::vector<std::string> lines = sim.RecordLines();
  for (const char* want : {"CONSOLE stall 2", "CONSOLE stop at 2", "CONSOLE ignored aa",
                           "CONSOLE ignored bb", "FT_Write ba -> 0 sent=1"})
    Check(Has(lines, want), std::string("record has: ") + want);
}

// The program reads on its worker thread while its interface thread purges, writes and closes.
void CheckConcurrentCalls() {
  Sim sim("reply_delay_ms=200;preload=55;stall=0", "kavrel_sim_threads.txt");
  FT_HANDLE h = sim.Open(3000);
  // Timeline: the purge at about 50 ms drops the 55, and the replies land at 200 and 400 ms. The
  // 350 ms bound leaves 50 ms of slack.
  sim.Put(h, kGameCube);  // 55 now, aa after 200 ms, aa after 400 ms

  std::vector<uint8_t> replies;
  auto start = std::chrono::steady_clock::now();
  std::thread reader([&] { replies = sim.Get(h, 2); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sim.Purge(h, 1);  // throws the 55 away under the pending read
  reader.join();
  auto waited = std::chrono::steady_clock::now() - start;
  Check(Hex(replies) == "aaaa", "a pending read sees only bytes after the purge: " + Hex(replies));
  Check(waited >= std::chrono::milliseconds(350), "replies come after their delays");

  // stall=0 means packet 0 never comes, so the read blocks until the close. StartOnThread makes
  // sure the read is under way before the close, and the read then fails with status 4.
  sim.SetTimeouts(h, 0, 0);  // no time-out: the stalled packet is waited for forever
  FT_STATUS status = 0;
  std::thread blocked = StartOnThread([&] { sim.Get(h, kDiscPacketBytes, &status); }, 100);
  sim.Close(h);
  blocked.join();
  Check(status == 4, "a read cut short by a close fails");
  Check(Has(sim.RecordLines(), "VIOLATION close-during-call FT_Read"), "close during a read recorded");
}

void CheckInjectedFailures() {
  // "@n" fails only the nth call of that export, and a name without it fails every call.
  // fail_read_packet and fail_write_ack fail one read or ACK at the given packet.
  Sim sim("packets=4;tail=0;timeout_cap_ms=50;fail=FT_OpenEx@1,FT_Purge@2,FT_SetLatencyTimer;"
          "fail_read_packet=1;fail_write_ack=2");
  FT_HANDLE h = nullptr;
  Check(sim.OpenEx(const_cast<char*>("KAVREL01"), 1, &h) == 2, "first open fails as asked");
  h = sim.Open(2000);
  Check(sim.Purge(h, 1) == 0 && sim.Purge(h, 1) == 4 && sim.Purge(h, 1) == 0, "second purge fails");
  Check(sim.SetLatencyTimer(h, 2) == 4 && sim.SetLatencyTimer(h, 2) == 4, "every latency call fails");
  sim.Put(h, kGameCube);
  sim.Get(h, 2);
  Check(sim.Get(h, kDiscPacketBytes).size() == kDiscPacketBytes, "packet 0");
  sim.Put(h, kAck);
  FT_STATUS status = 0;
  // The failed read loses nothing, because the next read still delivers packet 1 whole.
  Check(sim.Get(h, kDiscPacketBytes, &status).empty() && status == 4, "read of packet 1 fails");
  Check(PacketIsRight(sim.Get(h, kDiscPacketBytes), kGameCube, 1, {}), "packet 1 read again");
  sim.Put(h, kAck);
  sim.Get(h, kDiscPacketBytes);
  Check(sim.Put(h, kAck) == 4, "ACK of packet 2 fails");
  // The failed ACK never reached the console, so no packet 3 comes until the ACK is sent again.
  Check(sim.Get(h, 1).empty(), "the console did not see the failed ACK");
  Check(sim.Put(h, kAck) == 0, "ACK of packet 2 again");
  Check(PacketIsRight(sim.Get(h, kDiscPacketBytes), kGameCube, 3, {}), "packet 3");
  sim.Close(h);
}

// The builds that lack one export each.
void CheckDllsWithoutAnExport() {
  // Each build sits in its own subdirectory beside the test. Each lacks one export but keeps the
  // other and FT_Read.
  static const struct { const char* dll; const char* missing; const char* kept; } kCases[] = {
      {"partial\\ftd2xx.dll", "FT_SetUSBParameters", "FT_SetLatencyTimer"},
      {"nolatency\\ftd2xx.dll", "FT_SetLatencyTimer", "FT_SetUSBParameters"},
  };
  for (const auto& c : kCases) {
    HMODULE dll = LoadLibraryA(BesideMe(c.dll).c_str());
    Check(dll != nullptr, std::string(c.dll) + " loads");
    if (!dll) continue;
    Check(GetProcAddress(dll, c.missing) == nullptr, std::string(c.dll) + " lacks " + c.missing);
    for (const char* name : {c.kept, "FT_Read"})
      Check(GetProcAddress(dll, name) != nullptr, std::string(c.dll) + " has " + name);
    FreeLibrary(dll);
  }
}

// The link model against its arithmetic: at 1 MB/s a packet is 61444 bytes on the wire = 991 USB
// packets of 62 and 2 bytes, which wait for the latency timer; the ACK waits for the next 1 ms
// frame; then the console reads the block (packet_delay_us) and sends.
void CheckLinkModel() {
  // Worked figures: packet time = 3 ms block read + 61442 bytes / 1000 bytes per ms + the timer
  // for the last 2 bytes. That is 80.442 ms at 16 ms and 66.442 ms at 2 ms, with up to 4 ms of
  // slack above and 0.2 ms below.
  constexpr double kBytesPerMs = 1000;
  constexpr double kDiscReadMs = 3;
  constexpr int kTimed = 4;
  Sim sim("link_bytes_per_s=1000000;packet_delay_us=3000;packets=12;tail=100", "kavrel_sim_link.txt");
  FT_HANDLE h = sim.Open(2000);
  sim.Put(h, kGameCube);
  Check(Hex(sim.Get(h, 2)) == "aaaa", "replies over the link");
  uint64_t k = 0;
  auto nextPacket = [&] {
    std::vector<uint8_t> p = sim.Get(h, kDiscPacketBytes);
    Check(PacketIsRight(p, kGameCube, k, {}), "packet " + std::to_string(k) + " over the link");
    sim.Put(h, kAck);
    ++k;
  };
  nextPacket();
  for (unsigned timerMs : {16u, 2u}) {
    // A timer equal to the link's default is measured without any SetLatencyTimer call.
    if (timerMs != Link::kDefaultLatencyMs) Check(sim.SetLatencyTimer(h, UCHAR(timerMs)) == 0, "set the timer");
    nextPacket();  // the first one after a change may have started under the old timer
    // The fastest of the packets: a busy machine (the native tests run beside these) only ever adds
    // time to one.
    double ms = 1e9;
    // The minimum of four timed packets is kept, since load can only lengthen a packet.
    for (int i = 0; i < kTimed; ++i) {
      const auto start = std::chrono::steady_clock::now();
      nextPacket();
      ms = std::min(ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Up to one frame for the ACK, and a few ms for this host and the waits' granularity (Wine
    // wakes a wait about a millisecond late).
    const double least = kDiscReadMs + (kDiscPacketBytes - 2) / kBytesPerMs + timerMs;
    char what[160];
    std::snprintf(what, sizeof what, "one packet with the timer at %u ms: %.2f ms, expected %.2f to %.2f", timerMs,
                  ms, least, least + 4);
    std::printf("link model: %s\n", what);
    Check(ms >= least - 0.2 && ms <= least + 4, what);
  }
  while (k < 12) nextPacket();
  Check(sim.Get(h, 100).size() == 100, "tail over the link");
  sim.Close(h);
}

// A whole GameCube disc the way the program reads it: packet, trailer check, ACK.
void MeasureThroughput(const char* label, const char* config, const char* recordName) {
  Sim sim(config, recordName);
  FT_HANDLE h = sim.Open(2000);
  DiscLayout layout;
  DiscDefaultLayout(kGameCube, &layout);
  std::vector<uint8_t> packet(kDiscPacketBytes), want(kDiscBlockBytes);
  auto start = std::chrono::steady_clock::now();
  sim.Put(h, kGameCube);
  sim.Get(h, 2);
  uint64_t bad = 0;
  // The raw Read into one reused buffer keeps the test's own cost per packet low. Every trailer is
  // checked, and a packet that is short or has a wrong trailer counts as bad but is still
  // acknowledged.
  for (uint64_t k = 0; k < layout.packets; ++k) {
    DWORD got = 0;
    sim.Read(h, packet.data(), kDiscPacketBytes, &got);
    const uint8_t* t = packet.data() + kDiscBlockBytes;
    const uint32_t trailer = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
    if (got != kDiscPacketBytes || DiscBlockChecksum(packet.data(), kDiscBlockBytes) != trailer) ++bad;
    if (k % 997 == 0) {  // a sample of the content, so the measure stays the simulator's
      DiscContentFill(kGameCube, k * kDiscBlockBytes, want.data(), kDiscBlockBytes);
      if (std::memcmp(want.data(), packet.data(), kDiscBlockBytes) != 0) ++bad;
    }
    sim.Put(h, kAck);
  }
  std::vector<uint8_t> tail = sim.Get(h, layout.tailBytes);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sim.Close(h);
  Check(bad == 0, "every packet of the disc right");
  Check(tail.size() == layout.tailBytes, "tail of the disc");
  // Only block content and tail count toward the rate. The four trailer bytes per packet are left
  // out.
  const double bytes = double(layout.packets) * kDiscBlockBytes + layout.tailBytes;
  std::printf("GameCube disc, %s: %.0f MB in %.2f s = %.0f MB/s\n", label, bytes / 1e6, seconds,
              bytes / 1e6 / seconds);
}

}  // namespace

// Setup failures exit with 2 from inside Sim. The result here is 1 if any check failed. The two
// recorded throughput runs share a file name, and Sim deletes it before each load.
int main() {
  CheckBasics();
  CheckDamage();
  CheckReplies();
  CheckStallAndStop();
  CheckConcurrentCalls();
  CheckInjectedFailures();
  CheckDllsWithoutAnExport();
  CheckLinkModel();
  MeasureThroughput("no record", "", nullptr);
  MeasureThroughput("record=off", "record=off", "kavrel_sim_speed.txt");
  MeasureThroughput("every call recorded", "", "kavrel_sim_speed.txt");
  std::printf(gFailures ? "%d check(s) failed\n" : "all checks passed\n", gFailures);
  return gFailures ? 1 : 0;
}
