// The serial link between the console and the adapter's chip, and the chip's USB side, as timed
// as a real full-speed adapter times them. Only when the configuration asks for it
// (`link_bytes_per_s`): otherwise bytes pass at once and the simulator serves as fast as it can.
//
// Console to host: the console's bytes go out one after another at the wire rate. The chip passes
// them on in USB packets of 62 data bytes, one as soon as 62 have come; fewer wait until its
// latency timer runs out. The timer restarts whenever the chip sends the host a packet, and with
// nothing to send it keeps running out every period (the chip then sends status bytes only).
// Host to console: a write goes out on the next 1 ms USB frame, then over the wire.
//
// Bytes are named by their stream positions (RxBuffer's), so the link holds times, not bytes.
// Not thread-safe: the device drives it under its lock, like the console.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>

class Link {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kUsbPayloadBytes = 62;
  static constexpr unsigned kDefaultLatencyMs = 16;

  void Configure(uint32_t bytesPerSecond, Clock::time_point start) {
    rate_ = bytesPerSecond;
    epoch_ = start;
    chip_.lastFlush = start;
    wireFree_ = start;
    hostWireFree_ = start;
  }
  bool On() const { return rate_ != 0; }
  void SetLatencyTimer(unsigned ms) { latency_ = std::chrono::milliseconds(ms); }

  // --- console to host ---

  // The console has now sent every stream byte before `position`; the new ones went on the wire
  // at `at`, after whatever was still on it.
  void SentUpTo(uint64_t position, Clock::time_point at) {
    if (position <= sentEnd_) return;
    const Clock::time_point start = std::max(at, wireFree_);
    segments_.push_back({sentEnd_, position, start});
    wireFree_ = start + ByteTimes(position - sentEnd_);
    sentEnd_ = position;
  }

  // Everything sent that the host has not been handed is gone (a purge, or the console clearing
  // what it sent); what was still on the wire is cut off at `at`.
  void DropUnhanded(Clock::time_point at) {
    segments_.clear();
    chip_.handed = sentEnd_;
    wireFree_ = std::min(wireFree_, at);
  }

  // Stream position up to which the chip has handed bytes to the host by `now`. `now` must not
  // lie before any time the link has been given.
  uint64_t HandedOver(Clock::time_point now) {
    Clock::time_point at;
    uint64_t upTo = 0;
    while (NextFlush(chip_, &at, &upTo) && at <= now) {
      chip_ = {upTo, at};
      while (!segments_.empty() && segments_.front().end <= upTo) segments_.pop_front();
    }
    return chip_.handed;
  }
  uint64_t Handed() const { return chip_.handed; }

  // When the chip will have handed over every byte before `position`, if the console sends
  // nothing more; Clock::time_point::max() when it has not sent them all yet.
  Clock::time_point WhenHandedOver(uint64_t position) const {
    if (position > sentEnd_) return Clock::time_point::max();
    Chip chip = chip_;
    Clock::time_point at = Clock::time_point::min();
    uint64_t upTo = 0;
    while (chip.handed < position && NextFlush(chip, &at, &upTo)) chip = {upTo, at};
    return at;
  }

  // --- host to console ---

  void HostBytes(const uint8_t* bytes, size_t n, Clock::time_point now) {
    const auto frame = std::chrono::milliseconds(1);
    const Clock::time_point nextFrame = epoch_ + frame * ((now - epoch_) / frame + 1);
    hostWireFree_ = std::max(hostWireFree_, nextFrame);
    for (size_t i = 0; i < n; ++i) {
      hostWireFree_ += ByteTimes(1);
      toConsole_.push_back({bytes[i], hostWireFree_});
    }
  }
  bool HasHostByte() const { return !toConsole_.empty(); }
  Clock::time_point NextHostByteTime() const { return toConsole_.front().arrives; }
  uint8_t TakeHostByte() {
    const uint8_t b = toConsole_.front().byte;
    toConsole_.pop_front();
    return b;
  }
  void DropHostBytes() { toConsole_.clear(); }

 private:
  struct Segment {
    uint64_t begin, end;           // stream positions
    Clock::time_point wireStart;  // its first byte's first bit
  };
  struct Chip {
    uint64_t handed;               // bytes before this position went to the host
    Clock::time_point lastFlush;   // the latency timer's last restart
  };
  struct HostByte {
    uint8_t byte;
    Clock::time_point arrives;
  };

  Clock::duration ByteTimes(uint64_t n) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds((n * 1000000000ull + rate_ - 1) / rate_));
  }

  // When the byte at `position` (sent already) is whole in the chip.
  Clock::time_point Arrival(uint64_t position) const {
    for (const Segment& s : segments_)
      if (position < s.end) return s.wireStart + ByteTimes(position - s.begin + 1);
    return Clock::time_point::max();
  }

  // The stream position after the last byte whole in the chip at `t`.
  uint64_t ArrivedBy(Clock::time_point t) const {
    uint64_t end = segments_.empty() ? sentEnd_ : segments_.front().begin;
    for (const Segment& s : segments_) {
      if (t < s.wireStart) break;
      if (t - s.wireStart >= ByteTimes(s.end - s.begin)) {
        end = s.end;
        continue;
      }
      const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t - s.wireStart).count());
      end = s.begin + ns * rate_ / 1000000000ull;
      break;
    }
    return end;
  }

  // The chip's next packet to the host after state `c`: when it goes and where it ends. False
  // when the chip holds nothing and nothing more is on its way.
  bool NextFlush(const Chip& c, Clock::time_point* at, uint64_t* upTo) const {
    if (sentEnd_ <= c.handed) return false;
    const Clock::time_point first = Arrival(c.handed);
    const int64_t periods = std::max<int64_t>(1, (first - c.lastFlush + latency_ - Clock::duration(1)) / latency_);
    const Clock::time_point timerRunsOut = c.lastFlush + latency_ * periods;
    const Clock::time_point full = sentEnd_ >= c.handed + kUsbPayloadBytes
                                       ? Arrival(c.handed + kUsbPayloadBytes - 1)
                                       : Clock::time_point::max();
    if (full <= timerRunsOut) {
      *at = full;
      *upTo = c.handed + kUsbPayloadBytes;
    } else {
      *at = timerRunsOut;
      *upTo = std::min(ArrivedBy(timerRunsOut), c.handed + kUsbPayloadBytes - 1);
    }
    return true;
  }

  uint32_t rate_ = 0;  // bytes per second; 0: the link is not modelled
  Clock::duration latency_ = std::chrono::milliseconds(kDefaultLatencyMs);
  Clock::time_point epoch_{};         // USB frames start here, every millisecond
  std::deque<Segment> segments_;      // sent bytes the chip has not handed over yet, in order
  uint64_t sentEnd_ = 0;
  Clock::time_point wireFree_{};      // console to chip
  Chip chip_{0, {}};
  std::deque<HostByte> toConsole_;
  Clock::time_point hostWireFree_{};  // chip to console
};
