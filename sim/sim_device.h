// The simulated adapter as both of its faces see it: one device, its receive buffer, the console
// behind it and the link between them (sim_link.h). sim_d2xx.cpp puts FTDI's D2XX exports in front
// of it (ftd2xx.dll, Windows), sim_libftdi.cpp libftdi1's (libftdi1.so.2, Linux); each names its
// own calls in the record and answers in its library's terms.
//
// Any host thread may call in: the program's worker reads while another thread purges and writes
// on the same device. One lock guards all state, and every member but Start expects it held. Only
// a read ever gives it up inside a call (to wait for bytes); it is then "in flight", and a close
// from another thread meanwhile is recorded as a violation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "sim_config.h"
#include "sim_console.h"
#include "sim_link.h"
#include "sim_rx_buffer.h"

// The open device as a face hands it out: FT_HANDLE's value, or libftdi's usb_dev. 0 is none.
typedef uintptr_t SimHandle;

enum class Admission {
  Ok,
  BadHandle,  // null, never issued or closed: recorded as a violation
  Injected,   // a `fail=` rule names this call: it fails and does nothing
};

enum class ReadEnd {
  Ok,      // what was there is taken (possibly nothing, after the wait)
  Closed,  // another thread closed the device while the read waited
  Failed,  // `fail_read_packet`: this read would have handed its first delivery over
};

enum class WriteEnd {
  Ok,
  Failed,    // `fail_write_ack`
  TimedOut,  // `timeout_write_ack`: the adapter took nothing
};

class SimDevice {
 public:
  using Clock = Console::Clock;

  // Reads the configuration and opens the record, once, on the first call of either face. Lock
  // not held.
  void Start();
  std::mutex& Lock() { return lock_; }
  const SimConfig& Config() const { return config_; }

  // Counts a call of the face's export `call`, checks its handle (Admit; AdmitUnbound for a call
  // that takes none, such as an open) and the `fail=` rules, and lets the console make its due
  // sends.
  Admission AdmitUnbound(const char* call);
  Admission Admit(const char* call, SimHandle h);

  bool IsOpen() const { return open_ != 0; }
  SimHandle OpenHandle() const { return open_; }
  // Opens the device: a new handle; the receive buffer empty, no read time-out, the latency timer
  // at the chip's default.
  SimHandle Open();
  // Closes the open device; a read still waiting on it ends. Records the calls it met in flight.
  void Close(SimHandle h);

  // Throws the receive buffer away, with what is still on its way to it (a purge, a reset).
  void PurgeReceive();
  // Drops host bytes the console has not been given yet.
  void PurgeTransmit();
  void SetReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }
  uint32_t ReadTimeout() const { return readTimeoutMs_; }
  void SetLatencyTimer(unsigned ms);
  unsigned LatencyTimer() const { return latencyMs_; }

  // Waits until `atLeast` bytes may be taken or `waitMs` has passed (-1: no limit; the
  // configuration's timeout_cap_ms caps either), then takes up to `n` of what is there. The lock
  // is given up while waiting.
  ReadEnd Read(std::unique_lock<std::mutex>& lk, const char* call, SimHandle h, uint8_t* out, size_t n,
               size_t atLeast, int64_t waitMs, size_t* taken);
  // Hands the host's bytes to the console (at once, or over the link). `ack`: the write is an ACK
  // the console is waiting for.
  WriteEnd Write(const uint8_t* bytes, size_t n, size_t* done, bool* ack);

 private:
  void SyncLink(Clock::time_point at);
  void RunDue(Clock::time_point now);
  Clock::time_point NextEvent(uint64_t readEnd, bool* readDone);
  size_t Available(Clock::time_point now);
  void RunConsole();
  bool Injected(const char* call, uint32_t nth) const;
  uint32_t Count(const char* call);
  void RecordTurnaround();

  std::once_flag started_;
  std::mutex lock_;
  std::condition_variable changed_;  // bytes arrived or the device was closed
  SimConfig config_;
  RxBuffer rx_;
  Console console_;
  Link link_;
  uint64_t handlesIssued_ = 0;
  SimHandle open_ = 0;
  uint32_t readTimeoutMs_ = 0;  // 0: none
  unsigned latencyMs_ = Link::kDefaultLatencyMs;
  std::vector<std::pair<const char*, uint32_t>> calls_;  // per export: calls so far
  bool failWriteAckDone_ = false;
  bool timeoutWriteAckDone_ = false;
  std::vector<std::pair<SimHandle, const char*>> inFlight_;  // calls waiting with the lock given up
  // ACK turnaround: from handing a whole packet to the host to receiving its ACK.
  Clock::time_point packetHandedOver_{};
  std::vector<float> turnaroundUs_;
};

// The one device of the loaded library.
SimDevice& TheSimDevice();
