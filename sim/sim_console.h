// The console behind the adapter: answers a command byte with its replies, then streams the
// disc packet by packet as the host acknowledges them, with the faults the configuration asks
// for. Not thread-safe: the device code drives it under the device lock, from whichever host
// thread is writing or waiting in a read. Sends that are due later (reply and packet delays)
// are made lazily: RunDue makes every send whose time has come, and a waiting read sleeps
// until NextSendTime at the latest.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim_config.h"
#include "sim_rx_buffer.h"

class Console {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint8_t kAck = 0xaa;
  static constexpr uint8_t kResend = 0xbb;
  static constexpr uint8_t kStop = 0xba;

  // Both outlive the console.
  void Configure(const SimConfig* config, RxBuffer* rx);

  void HostByte(uint8_t b, Clock::time_point now);
  void RunDue(Clock::time_point now);
  bool HasTimedSend() const { return next_ != Send::None; }
  Clock::time_point NextSendTime() const { return due_; }

  bool Streaming() const { return state_ == State::Streaming; }
  // The packet an ACK written now would accept, or -1.
  int64_t PacketAwaitingAck() const;

  // The stream position of the first byte of the first delivery of the configured
  // fail_read_packet once it is sent, else -1. The device clears it when it has used it.
  int64_t failReadPosition = -1;

 private:
  enum class State { Idle, Replying, Streaming, Stalled };
  enum class Send { None, Reply1, Reply2, Packet };

  void Schedule(Send what, Clock::time_point at);
  void Perform(Send what);
  void SendReply(int reply, Send then);
  void SendPacket();
  void SendTail();
  void Stop();
  DamageKind DamageFor(uint64_t k, bool* damaged);

  const SimConfig* config_ = nullptr;
  RxBuffer* rx_ = nullptr;
  State state_ = State::Idle;
  Send next_ = Send::None;
  Clock::time_point due_{};
  uint8_t method_ = 0;
  DiscLayout layout_{0, 0};
  DiscPatches patches_;                  // the disc's header, from the configuration
  uint64_t packet_ = 0;                  // the packet being offered to the host
  std::vector<uint32_t> ruleDeliveries_;  // per damage rule: deliveries of its packet so far
  bool failReadDone_ = false;
};
