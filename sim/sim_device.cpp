// The simulated device (see sim_device.h). With the link model on (sim_link.h), console sends and
// host bytes take effect at their own times, one after another; without it, at once.
#include "sim_device.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "disc_content.h"
#include "sim_record.h"
#include "sim_system.h"

namespace {
// Handles count up from here, so a stale or made-up one is told apart from none.
constexpr uintptr_t kHandleBase = 0x4b000;
}  // namespace

SimDevice& TheSimDevice() {
  static SimDevice device;
  return device;
}

void SimDevice::Start() {
  std::call_once(started_, [this] {
    RecordStart();
    std::vector<std::string> bad;
    config_ = ParseSimConfig(SimEnvironment("KAVREL_SIM_CONFIG"), &bad);
    for (const std::string& item : bad) RecordLine("CONFIG bad %s", item.c_str());
    console_.Configure(&config_, &rx_);
    link_.Configure(config_.linkBytesPerSecond, Clock::now());
  });
}

// Tells the link what the receive buffer holds now: bytes the console sent at `at`, or bytes
// thrown away.
void SimDevice::SyncLink(Clock::time_point at) {
  if (!link_.On()) return;
  if (rx_.ReadPosition() > link_.Handed()) link_.DropUnhanded(at);
  link_.SentUpTo(rx_.WritePosition(), at);
}

// Makes every console send and, with the link model, every host byte delivery due by `now`, in
// the order of their times.
void SimDevice::RunDue(Clock::time_point now) {
  if (!link_.On()) return console_.RunDue(now);
  for (;;) {
    const bool send = console_.HasTimedSend() && console_.NextSendTime() <= now;
    const bool byte = link_.HasHostByte() && link_.NextHostByteTime() <= now;
    if (byte && (!send || link_.NextHostByteTime() <= console_.NextSendTime())) {
      const Clock::time_point at = link_.NextHostByteTime();
      console_.HostByte(link_.TakeHostByte(), at);
      SyncLink(at);
    } else if (send) {
      const Clock::time_point at = console_.NextSendTime();
      console_.RunDue(at);
      SyncLink(at);
    } else {
      return;
    }
  }
}

// The next time something happens without a call from the host (max() when nothing will), and
// whether it is the link handing over the last byte a read waits for.
SimDevice::Clock::time_point SimDevice::NextEvent(uint64_t readEnd, bool* readDone) {
  Clock::time_point next = console_.HasTimedSend() ? console_.NextSendTime() : Clock::time_point::max();
  *readDone = false;
  if (link_.On()) {
    if (link_.HasHostByte()) next = std::min(next, link_.NextHostByteTime());
    const Clock::time_point handed = link_.WhenHandedOver(readEnd);
    *readDone = handed <= next;
    next = std::min(next, handed);
  }
  return next;
}

// Bytes the host may take now.
size_t SimDevice::Available(Clock::time_point now) {
  if (!link_.On()) return rx_.Size();
  const uint64_t handed = link_.HandedOver(now);
  return handed > rx_.ReadPosition() ? std::min<size_t>(rx_.Size(), handed - rx_.ReadPosition()) : 0;
}

// Lets the console make its due sends and wakes a waiting read if bytes arrived.
void SimDevice::RunConsole() {
  const uint64_t before = rx_.WritePosition();
  RunDue(Clock::now());
  if (rx_.WritePosition() != before) changed_.notify_all();
}

uint32_t SimDevice::Count(const char* call) {
  for (auto& entry : calls_)
    if (std::strcmp(entry.first, call) == 0) return ++entry.second;
  calls_.emplace_back(call, 1);
  return 1;
}

bool SimDevice::Injected(const char* call, uint32_t nth) const {
  for (const FailRule& rule : config_.fail)
    if (rule.function == call && (rule.nth == 0 || rule.nth == nth)) return true;
  return false;
}

Admission SimDevice::AdmitUnbound(const char* call) {
  if (Injected(call, Count(call))) return Admission::Injected;
  RunConsole();
  return Admission::Ok;
}

Admission SimDevice::Admit(const char* call, SimHandle h) {
  const uint32_t nth = Count(call);
  if (h == 0 || h != open_) {
    const bool issued = h > kHandleBase && h <= kHandleBase + handlesIssued_;
    RecordLine("VIOLATION %s %s", issued ? "call-on-closed-handle" : "call-on-invalid-handle", call);
    return Admission::BadHandle;
  }
  if (Injected(call, nth)) return Admission::Injected;
  RunConsole();
  return Admission::Ok;
}

SimHandle SimDevice::Open() {
  open_ = kHandleBase + ++handlesIssued_;
  PurgeReceive();
  readTimeoutMs_ = 0;
  SetLatencyTimer(Link::kDefaultLatencyMs);
  return open_;
}

void SimDevice::Close(SimHandle h) {
  for (const auto& call : inFlight_)
    if (call.first == h) RecordLine("VIOLATION close-during-call %s", call.second);
  open_ = 0;
  PurgeReceive();
  RecordTurnaround();
  changed_.notify_all();  // a read still waiting on this handle ends now
}

void SimDevice::PurgeReceive() {
  rx_.Clear();
  SyncLink(Clock::now());
}

void SimDevice::PurgeTransmit() { link_.DropHostBytes(); }

void SimDevice::SetLatencyTimer(unsigned ms) {
  latencyMs_ = ms;
  link_.SetLatencyTimer(ms);
}

ReadEnd SimDevice::Read(std::unique_lock<std::mutex>& lk, const char* call, SimHandle h, uint8_t* out, size_t n,
                        size_t atLeast, int64_t waitMs, size_t* taken) {
  bool bounded = waitMs >= 0;
  int64_t limitMs = waitMs;
  if (config_.timeoutCapMs != kUnset && (!bounded || config_.timeoutCapMs < limitMs)) {
    limitMs = config_.timeoutCapMs;
    bounded = true;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);

  ReadEnd end = ReadEnd::Ok;
  bool inFlight = false;
  size_t available = 0;
  for (;;) {
    if (h != open_) {  // closed by another thread while this read waited
      end = ReadEnd::Closed;
      break;
    }
    const Clock::time_point now = Clock::now();
    RunDue(now);
    available = Available(now);
    if (available >= atLeast || (bounded && now >= deadline)) break;
    if (!inFlight) {
      inFlight_.emplace_back(h, call);
      inFlight = true;
    }
    bool readDone = false;
    Clock::time_point wake = NextEvent(rx_.ReadPosition() + atLeast, &readDone);
    if (bounded && deadline < wake) wake = deadline;
    // A timed wait ends a millisecond or more late; the end of a read over the link model is
    // part of the timing it models, so the last moments are spun.
    constexpr auto kSpun = std::chrono::milliseconds(2);
    if (readDone && wake - now <= kSpun) {
      lk.unlock();
      while (Clock::now() < wake) std::this_thread::yield();
      lk.lock();
    } else if (wake != Clock::time_point::max()) {
      changed_.wait_until(lk, readDone ? wake - kSpun : wake);
    } else {
      changed_.wait(lk);
    }
  }
  if (inFlight) inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), std::make_pair(h, call)));
  if (end != ReadEnd::Ok) return end;

  const size_t want = std::min(n, available);
  // The read that would hand over the first delivery of fail_read_packet fails instead.
  int64_t& mark = console_.failReadPosition;
  if (mark >= 0 && uint64_t(mark) < rx_.ReadPosition()) mark = -1;  // purged meanwhile
  if (mark >= 0 && uint64_t(mark) < rx_.ReadPosition() + want) {
    mark = -1;
    return ReadEnd::Failed;
  }
  *taken = rx_.Take(out, want);
  if (n == kDiscPacketBytes && *taken == n && console_.Streaming()) packetHandedOver_ = Clock::now();
  return ReadEnd::Ok;
}

WriteEnd SimDevice::Write(const uint8_t* bytes, size_t n, size_t* done, bool* ack) {
  *done = 0;
  const int64_t acking = n > 0 && bytes[0] == Console::kAck ? console_.PacketAwaitingAck() : -1;
  *ack = acking >= 0;
  if (acking >= 0 && packetHandedOver_ != Clock::time_point{}) {
    turnaroundUs_.push_back(std::chrono::duration<float, std::micro>(Clock::now() - packetHandedOver_).count());
    packetHandedOver_ = Clock::time_point{};
  }
  // Each rule is used up by the first ACK of its packet, also when the other rule made it fail.
  const bool failed = acking >= 0 && acking == config_.failWriteAck && !failWriteAckDone_;
  if (failed) failWriteAckDone_ = true;
  const bool timedOut = acking >= 0 && acking == config_.timeoutWriteAck && !timeoutWriteAckDone_;
  if (timedOut) timeoutWriteAckDone_ = true;
  if (failed) return WriteEnd::Failed;
  if (timedOut) return WriteEnd::TimedOut;
  // The console takes each byte as it comes (at once, or when the link brings it); a write never
  // waits.
  const Clock::time_point now = Clock::now();
  if (link_.On())
    link_.HostBytes(bytes, n, now);
  else
    for (size_t i = 0; i < n; ++i) console_.HostByte(bytes[i], now);
  *done = n;
  changed_.notify_all();
  return WriteEnd::Ok;
}

// Median and 99th percentile of the ACK turnarounds, for the transfer benchmark.
void SimDevice::RecordTurnaround() {
  std::vector<float>& samples = turnaroundUs_;
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  RecordLine("STATS ack_turnaround_us n=%llu median=%.1f p99=%.1f", (unsigned long long)n, double(samples[n / 2]),
             double(samples[std::min(n - 1, n * 99 / 100)]));
  samples.clear();
}
