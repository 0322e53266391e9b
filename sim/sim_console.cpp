// The console's state machine (see sim_console.h). Runs under the device lock on the host
// thread that made the D2XX call; console events go to the record as they happen.
#include "sim_console.h"

#include <cstring>

#include "disc_content.h"
#include "sim_record.h"

namespace {
// What a `short` delivery sends of a packet.
constexpr size_t kShortPacketBytes = 30000;

const char* KindName(DamageKind kind) {
  switch (kind) {
    case DamageKind::Data: return "data";
    case DamageKind::Trailer: return "trailer";
    case DamageKind::Short: return "short";
    case DamageKind::Drop: return "drop";
    case DamageKind::Zero: return "zero";
  }
  return "?";
}
}  // namespace

// Must run before any HostByte, since every step reads config_ and rx_. It also restarts one
// delivery counter per damage rule, indexed like config->damage.
void Console::Configure(const SimConfig* config, RxBuffer* rx) {
  config_ = config;
  rx_ = rx;
  ruleDeliveries_.assign(config->damage.size(), 0);
}

// Only a streaming console accepts an ACK, so the replying, stalled and idle states all report -1.
int64_t Console::PacketAwaitingAck() const {
  return state_ == State::Streaming ? int64_t(packet_) : -1;
}

// One send is pending at a time; scheduling replaces whatever was due before.
void Console::Schedule(Send what, Clock::time_point at) {
  next_ = what;
  due_ = at;
}

// This loops because a send can schedule the next one at a time already passed. With zero delays,
// Reply1, Reply2 and packet 0 all go out in one call. next_ is cleared before Perform so that
// Perform can set it.
void Console::RunDue(Clock::time_point now) {
  while (next_ != Send::None && due_ <= now) {
    Send what = next_;
    next_ = Send::None;
    Perform(what);
  }
}

void Console::HostByte(uint8_t b, Clock::time_point now) {
  // A byte is handled after every send that was due before it arrived.
  RunDue(now);
  const auto packetDelay = std::chrono::microseconds(config_->packetDelayUs);
  switch (state_) {
    case State::Idle:
      // A byte that is not a known command byte leaves the console idle and is recorded as
      // ignored.
      if (!config_->Layout(b, &layout_)) break;
      RecordLine("CONSOLE command %02x", b);
      method_ = b;
      patches_ = config_->Patches(b);
      packet_ = 0;
      // The preload bytes land in the receive buffer ahead of either reply.
      rx_->Append(config_->preload.data(), config_->preload.size());
      state_ = State::Replying;
      Schedule(Send::Reply1, now + std::chrono::milliseconds(config_->replyDelayMs));
      RunDue(now);
      return;
    case State::Replying:
      // In the Replying state only a STOP is acted on; any other byte is ignored and the replies
      // keep their schedule.
      if (b == kStop && !config_->missStopInReplies) return Stop();
      break;
    case State::Streaming:
      if (b == kAck) {
        if (config_->recordPackets) RecordLine("CONSOLE ack %llu", (unsigned long long)packet_);
        // After the ACK of the last full packet the tail goes out at once, with no packet delay.
        // The pending send is cleared so no stale packet send follows.
        if (++packet_ == layout_.packets) {
          next_ = Send::None;
          SendTail();
          return;
        }
        Schedule(Send::Packet, now + packetDelay);
        RunDue(now);
        return;
      }
      if (b == kResend) {
        RecordLine("CONSOLE resend %llu", (unsigned long long)packet_);
        // A resend drops whatever is buffered and offers the same packet_ again; it does not
        // advance.
        rx_->Clear();
        Schedule(Send::Packet, now + packetDelay);
        RunDue(now);
        return;
      }
      if (b == kStop) return Stop();
      break;
    case State::Stalled:
      if (b == kStop) return Stop();
      break;
  }
  RecordLine("CONSOLE ignored %02x", b);
}

void Console::Perform(Send what) {
  switch (what) {
    case Send::Reply1: return SendReply(config_->reply1, Send::Reply2);
    case Send::Reply2: return SendReply(config_->reply2, Send::Packet);
    case Send::Packet: return SendPacket();
    case Send::None: return;
  }
}

// Sends one reply; anything but 0xaa (or no reply at all) ends the exchange.
void Console::SendReply(int reply, Send then) {
  if (reply == kReplyNone) {
    RecordLine("CONSOLE reply none");
    state_ = State::Idle;
    return;
  }
  const uint8_t byte = uint8_t(reply);
  rx_->Append(&byte, 1);
  RecordLine("CONSOLE reply %02x", byte);
  if (byte != kAck) {
    state_ = State::Idle;
    return;
  }
  // Each next time counts from when this send was due, not from when RunDue ran, so delays add up.
  // Example: replyDelayMs=100 with a command at t=0 gives Reply1 at 100, Reply2 at 200 and packet
  // 0 at 200 plus packetDelayUs.
  if (then == Send::Packet) state_ = State::Streaming;
  const Clock::time_point at =
      then == Send::Packet ? due_ + std::chrono::microseconds(config_->packetDelayUs)
                           : due_ + std::chrono::milliseconds(config_->replyDelayMs);
  Schedule(then, at);
}

// Counts this delivery of packet k against the damage rules and says how it goes out.
DamageKind Console::DamageFor(uint64_t k, bool* damaged) {
  *damaged = false;
  DamageKind kind = DamageKind::Data;
  for (size_t i = 0; i < config_->damage.size(); ++i) {
    const DamageRule& rule = config_->damage[i];
    if (rule.packet != k) continue;
    const uint32_t delivery = ++ruleDeliveries_[i];
    // Every matching rule's counter grows on every delivery. A zero rule applies to all
    // deliveries; other rules apply only while the count is at most times.
    if (rule.kind == DamageKind::Zero || delivery <= rule.times) {
      // The first matching non-zero rule picks the kind, and a zero rule overrides it. Example:
      // with 5:datax2 and 5:trailer, delivery 1 of packet 5 is data damage and delivery 3 goes out
      // undamaged.
      if (!*damaged || rule.kind == DamageKind::Zero) kind = rule.kind;
      *damaged = true;
    }
  }
  return kind;
}

void Console::SendPacket() {
  const uint64_t k = packet_;
  // When the layout has no full packets, the first packet send after the replies delivers the tail
  // instead.
  if (k >= layout_.packets) return SendTail();  // a disc of no full packets
  if (config_->stallPacket == int64_t(k)) {
    RecordLine("CONSOLE stall %llu", (unsigned long long)k);
    state_ = State::Stalled;
    return;
  }
  bool damaged = false;
  const DamageKind kind = DamageFor(k, &damaged);
  if (damaged) RecordLine("CONSOLE damage %llu %s", (unsigned long long)k, KindName(kind));
  // A dropped delivery appends nothing, but it has already been counted against its rules.
  if (damaged && kind == DamageKind::Drop) return;

  if (!failReadDone_ && config_->failReadPacket == int64_t(k)) {
    failReadDone_ = true;
    // The position is taken before the packet's bytes are appended, and only for the first
    // delivery.
    failReadPosition = int64_t(rx_->WritePosition());
  }

  if (!damaged) return rx_->AppendPacket(method_, k, &patches_, config_->gamecubeContent);
  uint8_t* out = rx_->Reserve(kDiscPacketBytes);
  uint32_t sum = 0;
  if (damaged && kind == DamageKind::Zero) {
    std::memset(out, 0, kDiscBlockBytes);
  } else {
    DiscContentFill(method_, k * kDiscBlockBytes, out, kDiscBlockBytes, &patches_, config_->gamecubeContent);
    sum = DiscBlockChecksum(out, kDiscBlockBytes);
    // The checksum was taken before this bit flip, so the trailer no longer matches the block.
    if (damaged && kind == DamageKind::Data) out[(k * 7919) % kDiscBlockBytes] ^= 0x01;
    if (damaged && kind == DamageKind::Trailer) sum += 1;
  }
  // The four bytes after the block hold the checksum, most significant byte first. A zero delivery
  // leaves them all zero.
  for (int i = 0; i < 4; ++i) out[kDiscBlockBytes + i] = uint8_t(sum >> (24 - 8 * i));
  rx_->Commit(damaged && kind == DamageKind::Short ? kShortPacketBytes : kDiscPacketBytes);
}

void Console::SendTail() {
  size_t bytes = layout_.tailBytes;
  // Example: a tail of 1000 bytes sends 500 in short mode and none in drop mode. Either way the
  // tail starts at byte packets times kDiscBlockBytes of the content.
  if (config_->tailMode == TailMode::Short) bytes /= 2;
  if (config_->tailMode == TailMode::Drop) bytes = 0;
  if (bytes > 0) {
    DiscContentFill(method_, layout_.packets * kDiscBlockBytes, rx_->Reserve(bytes), bytes, &patches_,
                    config_->gamecubeContent);
    rx_->Commit(bytes);
  }
  if (layout_.tailBytes > 0) RecordLine("CONSOLE tail %llu", (unsigned long long)bytes);
  RecordLine("CONSOLE done");
  state_ = State::Idle;
}

void Console::Stop() {
  RecordLine("CONSOLE stop at %llu", (unsigned long long)packet_);
  // Cancelling the pending send leaves bytes already in the receive buffer for the host to read.
  next_ = Send::None;
  state_ = State::Idle;
}
