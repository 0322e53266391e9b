// The D2XX functions the program binds at run time, played by one simulated adapter and the
// console behind it. Any host thread may call any of them: the program's worker thread reads
// while its interface thread purges and writes on the same handle. One lock guards all state.
// Only a read ever gives the lock up inside a call (to wait for bytes); it is then "in flight",
// and a close from another thread meanwhile is recorded as a violation. With the link model on
// (sim_link.h), console sends and host bytes take effect at their own times, one after another.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "disc_content.h"
#include "sim_config.h"
#include "sim_console.h"
#include "sim_link.h"
#include "sim_record.h"
#include "sim_rx_buffer.h"

typedef void* FT_HANDLE;
typedef ULONG FT_STATUS;

namespace {

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_IO_ERROR = 4;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
constexpr DWORD kOpenBySerialNumber = 1;
constexpr ULONG kPurgeRx = 1;
constexpr ULONG kPurgeTx = 2;
constexpr uintptr_t kHandleBase = 0x4b000;

enum Func {
  kOpenEx, kResetDevice, kSetTimeouts, kPurge, kSetUSBParameters, kSetLatencyTimer,
  kRead, kWrite, kClose, kFuncCount
};
const char* const kFuncNames[kFuncCount] = {
    "FT_OpenEx", "FT_ResetDevice", "FT_SetTimeouts", "FT_Purge", "FT_SetUSBParameters",
    "FT_SetLatencyTimer", "FT_Read", "FT_Write", "FT_Close"};

using Clock = Console::Clock;

struct Device {
  std::once_flag started;
  std::mutex lock;
  std::condition_variable changed;  // bytes arrived or the handle was closed
  SimConfig config;
  RxBuffer rx;
  Console console;
  Link link;
  uint64_t handlesIssued = 0;
  FT_HANDLE open = nullptr;
  ULONG readTimeoutMs = 0;  // 0: no time-out
  uint32_t calls[kFuncCount] = {};
  bool failWriteAckDone = false;
  bool timeoutWriteAckDone = false;
  std::vector<std::pair<FT_HANDLE, Func>> inFlight;  // calls waiting with the lock given up
  // ACK turnaround: from handing a whole packet to the host to receiving its ACK.
  Clock::time_point packetHandedOver{};
  std::vector<float> turnaroundUs;
};
Device gDevice;

// Reads the configuration and opens the record, once, on the first call of any function.
void Start() {
  std::call_once(gDevice.started, [] {
    RecordStart();
    std::string text;
    DWORD size = GetEnvironmentVariableA("KAVREL_SIM_CONFIG", nullptr, 0);
    if (size > 0) {
      text.resize(size);
      text.resize(GetEnvironmentVariableA("KAVREL_SIM_CONFIG", &text[0], size));
    }
    std::vector<std::string> bad;
    gDevice.config = ParseSimConfig(text, &bad);
    for (const std::string& item : bad) RecordLine("CONFIG bad %s", item.c_str());
    gDevice.console.Configure(&gDevice.config, &gDevice.rx);
    gDevice.link.Configure(gDevice.config.linkBytesPerSecond, Clock::now());
  });
}

// Tells the link what the receive buffer holds now: bytes the console sent at `at`, or bytes
// thrown away. Lock held.
void SyncLink(Clock::time_point at) {
  Device& d = gDevice;
  if (!d.link.On()) return;
  if (d.rx.ReadPosition() > d.link.Handed()) d.link.DropUnhanded(at);
  d.link.SentUpTo(d.rx.WritePosition(), at);
}

// Makes every console send and, with the link model, every host byte delivery due by `now`, in
// the order of their times. Lock held.
void RunDue(Clock::time_point now) {
  Device& d = gDevice;
  if (!d.link.On()) return d.console.RunDue(now);
  for (;;) {
    const bool send = d.console.HasTimedSend() && d.console.NextSendTime() <= now;
    const bool byte = d.link.HasHostByte() && d.link.NextHostByteTime() <= now;
    if (byte && (!send || d.link.NextHostByteTime() <= d.console.NextSendTime())) {
      const Clock::time_point at = d.link.NextHostByteTime();
      d.console.HostByte(d.link.TakeHostByte(), at);
      SyncLink(at);
    } else if (send) {
      const Clock::time_point at = d.console.NextSendTime();
      d.console.RunDue(at);
      SyncLink(at);
    } else {
      return;
    }
  }
}

// The next time something happens without a call from the host (max() when nothing will), and
// whether it is the link handing over the last byte a read waits for.
Clock::time_point NextEvent(uint64_t readEnd, bool* readDone) {
  Device& d = gDevice;
  Clock::time_point next = d.console.HasTimedSend() ? d.console.NextSendTime() : Clock::time_point::max();
  *readDone = false;
  if (d.link.On()) {
    if (d.link.HasHostByte()) next = std::min(next, d.link.NextHostByteTime());
    const Clock::time_point handed = d.link.WhenHandedOver(readEnd);
    *readDone = handed <= next;
    next = std::min(next, handed);
  }
  return next;
}

// Bytes the host may take now.
size_t Available(Clock::time_point now) {
  Device& d = gDevice;
  if (!d.link.On()) return d.rx.Size();
  const uint64_t handed = d.link.HandedOver(now);
  return handed > d.rx.ReadPosition() ? std::min<size_t>(d.rx.Size(), handed - d.rx.ReadPosition()) : 0;
}

// Throws the receive buffer away (with what is still on its way to it). Lock held.
void ClearRx() {
  gDevice.rx.Clear();
  SyncLink(Clock::now());
}

// Lets the console make its due sends and wakes a waiting read if bytes arrived. Lock held.
void RunConsole() {
  const uint64_t before = gDevice.rx.WritePosition();
  RunDue(Clock::now());
  if (gDevice.rx.WritePosition() != before) gDevice.changed.notify_all();
}

// Counts the call, checks its handle and the configured failures. Lock held.
FT_STATUS Admit(Func f, FT_HANDLE h) {
  Device& d = gDevice;
  const uint32_t nth = ++d.calls[f];
  if (f != kOpenEx && (h == nullptr || h != d.open)) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(h);
    const bool issued = v > kHandleBase && v <= kHandleBase + d.handlesIssued;
    RecordLine("VIOLATION %s %s", issued ? "call-on-closed-handle" : "call-on-invalid-handle",
               kFuncNames[f]);
    return FT_INVALID_HANDLE;
  }
  for (const FailRule& rule : d.config.fail) {
    if (rule.function == kFuncNames[f] && (rule.nth == 0 || rule.nth == nth))
      return f == kOpenEx ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
  }
  RunConsole();
  return FT_OK;
}

// Waits until `n` bytes are buffered or the read time-out runs out, then takes what is there.
// Lock held on entry and exit; given up while waiting.
FT_STATUS ReadLocked(std::unique_lock<std::mutex>& lk, FT_HANDLE h, uint8_t* out, DWORD n,
                     DWORD* taken) {
  Device& d = gDevice;
  bool bounded = d.readTimeoutMs != 0;
  int64_t limitMs = d.readTimeoutMs;
  if (d.config.timeoutCapMs != kUnset && (!bounded || d.config.timeoutCapMs < limitMs)) {
    limitMs = d.config.timeoutCapMs;
    bounded = true;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);

  FT_STATUS status = FT_OK;
  bool inFlight = false;
  size_t available = 0;
  for (;;) {
    if (h != d.open) {  // closed by another thread while this read waited
      status = FT_IO_ERROR;
      break;
    }
    const Clock::time_point now = Clock::now();
    RunDue(now);
    available = Available(now);
    if (available >= n || (bounded && now >= deadline)) break;
    if (!inFlight) {
      d.inFlight.emplace_back(h, kRead);
      inFlight = true;
    }
    bool readDone = false;
    Clock::time_point wake = NextEvent(d.rx.ReadPosition() + n, &readDone);
    if (bounded && deadline < wake) wake = deadline;
    // A timed wait ends a millisecond or more late; the end of a read over the link model is
    // part of the timing it models, so the last moments are spun.
    constexpr auto kSpun = std::chrono::milliseconds(2);
    if (readDone && wake - now <= kSpun) {
      lk.unlock();
      while (Clock::now() < wake) std::this_thread::yield();
      lk.lock();
    } else if (wake != Clock::time_point::max()) {
      d.changed.wait_until(lk, readDone ? wake - kSpun : wake);
    } else {
      d.changed.wait(lk);
    }
  }
  if (inFlight) d.inFlight.erase(std::find(d.inFlight.begin(), d.inFlight.end(),
                                           std::make_pair(h, kRead)));
  if (status != FT_OK) return status;

  const size_t want = std::min<size_t>(n, available);
  // The read that would hand over the first delivery of fail_read_packet fails instead.
  int64_t& mark = d.console.failReadPosition;
  if (mark >= 0 && uint64_t(mark) < d.rx.ReadPosition()) mark = -1;  // purged meanwhile
  if (mark >= 0 && uint64_t(mark) < d.rx.ReadPosition() + want) {
    mark = -1;
    return FT_IO_ERROR;
  }
  *taken = DWORD(d.rx.Take(out, want));
  if (n == kDiscPacketBytes && *taken == n && d.console.Streaming()) d.packetHandedOver = Clock::now();
  return FT_OK;
}

// Median and 99th percentile of the ACK turnarounds, for the transfer benchmark.
void RecordTurnaround(std::vector<float>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  RecordLine("STATS ack_turnaround_us n=%llu median=%.1f p99=%.1f", (unsigned long long)n, double(samples[n / 2]),
             double(samples[std::min(n - 1, n * 99 / 100)]));
  samples.clear();
}

}  // namespace

extern "C" {

FT_STATUS WINAPI FT_OpenEx(PVOID arg, DWORD flags, FT_HANDLE* handle) {
  Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    Device& d = gDevice;
    status = Admit(kOpenEx, nullptr);
    if (status == FT_OK && handle == nullptr) status = FT_INVALID_PARAMETER;
    if (status == FT_OK && d.config.openStatus != kUnset) status = FT_STATUS(d.config.openStatus);
    if (status == FT_OK &&
        (d.config.absent || flags != kOpenBySerialNumber || arg == nullptr ||
         d.config.serial != static_cast<const char*>(arg) || d.open != nullptr))
      status = FT_DEVICE_NOT_FOUND;
    if (status == FT_OK) {
      d.open = reinterpret_cast<FT_HANDLE>(kHandleBase + ++d.handlesIssued);
      ClearRx();
      d.readTimeoutMs = 0;
      d.link.SetLatencyTimer(Link::kDefaultLatencyMs);
      *handle = d.open;
    }
  }
  const char* serial = flags == kOpenBySerialNumber && arg ? static_cast<const char*>(arg) : "-";
  RecordLine("FT_OpenEx %s %lu -> %lu", serial, flags, status);
  return status;
}

FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE h) {
  Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    status = Admit(kResetDevice, h);
    if (status == FT_OK) ClearRx();
  }
  RecordLine("FT_ResetDevice -> %lu", status);
  return status;
}

FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE h, ULONG readMs, ULONG writeMs) {
  Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    status = Admit(kSetTimeouts, h);
    if (status == FT_OK) gDevice.readTimeoutMs = readMs;  // writes never wait here
  }
  RecordLine("FT_SetTimeouts %lu %lu -> %lu", readMs, writeMs, status);
  return status;
}

FT_STATUS WINAPI FT_Purge(FT_HANDLE h, ULONG mask) {
  Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    status = Admit(kPurge, h);
    // A read waiting meanwhile keeps waiting, now for bytes that arrive after the purge.
    if (status == FT_OK && (mask & kPurgeRx)) ClearRx();
    if (status == FT_OK && (mask & kPurgeTx)) gDevice.link.DropHostBytes();
  }
  RecordLine("FT_Purge %lu -> %lu", mask, status);
  return status;
}

FT_STATUS WINAPI FT_SetUSBParameters(FT_HANDLE h, ULONG inSize, ULONG outSize) {
  Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    status = Admit(kSetUSBParameters, h);
    auto valid = [](ULONG size) { return size == 0 || (size % 64 == 0 && size <= 65536); };
    if (status == FT_OK && !(valid(inSize) && valid(outSize))) status = FT_INVALID_PARAMETER;
  }
  RecordLine("FT_SetUSBParameters %lu %lu -> %lu", inSize, outSize, status);
  return status;
}

FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE h, UCHAR ms) {
  Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    status = Admit(kSetLatencyTimer, h);
    if (status == FT_OK && ms < 2) status = FT_INVALID_PARAMETER;
    if (status == FT_OK) gDevice.link.SetLatencyTimer(ms);
  }
  RecordLine("FT_SetLatencyTimer %u -> %lu", unsigned(ms), status);
  return status;
}

FT_STATUS WINAPI FT_Read(FT_HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD got) {
  Start();
  DWORD taken = 0;
  FT_STATUS status;
  {
    std::unique_lock<std::mutex> lk(gDevice.lock);
    status = Admit(kRead, h);
    if (status == FT_OK) status = ReadLocked(lk, h, static_cast<uint8_t*>(buffer), toRead, &taken);
  }
  if (got) *got = taken;
  if (gDevice.config.recordPackets || toRead != kDiscPacketBytes)
    RecordLine("FT_Read %lu -> %lu got=%lu", toRead, status, taken);
  return status;
}

FT_STATUS WINAPI FT_Write(FT_HANDLE h, LPVOID buffer, DWORD toWrite, LPDWORD sent) {
  Start();
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  DWORD done = 0;
  bool quiet = false;
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    Device& d = gDevice;
    status = Admit(kWrite, h);
    const int64_t acking =
        status == FT_OK && toWrite > 0 && bytes[0] == Console::kAck ? d.console.PacketAwaitingAck() : -1;
    if (acking >= 0 && d.packetHandedOver != Clock::time_point{}) {
      d.turnaroundUs.push_back(std::chrono::duration<float, std::micro>(Clock::now() - d.packetHandedOver).count());
      d.packetHandedOver = Clock::time_point{};
    }
    quiet = !d.config.recordPackets && toWrite == 1 && acking >= 0;
    if (acking >= 0 && acking == d.config.failWriteAck && !d.failWriteAckDone) {
      d.failWriteAckDone = true;
      status = FT_IO_ERROR;
    }
    const bool timedOut = acking >= 0 && acking == d.config.timeoutWriteAck && !d.timeoutWriteAckDone;
    if (timedOut) d.timeoutWriteAckDone = true;  // the adapter took nothing before the time-out
    if (status == FT_OK && !timedOut) {
      // The console takes each byte as it comes (at once, or when the link brings it); a write
      // never waits.
      const Clock::time_point now = Clock::now();
      if (d.link.On())
        d.link.HostBytes(bytes, toWrite, now);
      else
        for (DWORD i = 0; i < toWrite; ++i) d.console.HostByte(bytes[i], now);
      done = toWrite;
      d.changed.notify_all();
    }
  }
  if (sent) *sent = done;
  if (quiet && done == toWrite) return status;
  if (toWrite == 1)
    RecordLine("FT_Write %02x -> %lu sent=%lu", bytes[0], status, done);
  else
    RecordLine("FT_Write len=%lu -> %lu sent=%lu", toWrite, status, done);
  return status;
}

FT_STATUS WINAPI FT_Close(FT_HANDLE h) {
  Start();
  if (gDevice.config.closeDelayMs) Sleep(gDevice.config.closeDelayMs);  // a driver slow to let go
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(gDevice.lock);
    Device& d = gDevice;
    status = Admit(kClose, h);
    if (status == FT_OK) {
      for (const auto& call : d.inFlight)
        if (call.first == h) RecordLine("VIOLATION close-during-call %s", kFuncNames[call.second]);
      d.open = nullptr;
      ClearRx();
      RecordTurnaround(d.turnaroundUs);
      d.changed.notify_all();  // a read still waiting on this handle ends now
    }
  }
  RecordLine("FT_Close -> %lu", status);
  return status;
}

}  // extern "C"
