// The adapter's receive buffer: bytes the console has sent and the host has not read yet.
// Packets are generated straight into its free space, so serving a packet allocates nothing
// once the buffer has grown to its working size. A correct packet at the end of the buffer may
// wait as a recipe instead of bytes: a read that takes it whole gets it generated straight into
// its own buffer, which keeps the simulator's cost per packet below the program's. Not thread-safe: only the device code calls
// it, under the device lock, from whichever host thread is in a D2XX call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "disc_content.h"

class RxBuffer {
 public:
  size_t Size() const { return end_ - head_ + (pendingPacket_ ? kDiscPacketBytes : 0); }

  // Stream positions counted since the simulator started: a byte keeps its position however
  // the buffer moves it, so a position can mark "the first byte of packet K".
  uint64_t ReadPosition() const { return consumed_; }
  uint64_t WritePosition() const { return consumed_ + Size(); }

  // Room for `n` more bytes at the end; they count only after Commit.
  uint8_t* Reserve(size_t n) {
    if (pendingPacket_) Materialize();
    return ReserveBytes(n);
  }
  void Commit(size_t n) { end_ += n; }

  // Packet k of the method, correct, as the next bytes of the stream.
  // `patches` outlives the packet.
  void AppendPacket(uint8_t commandByte, uint64_t k, const DiscPatches* patches, GameCubeContent content) {
    if (pendingPacket_) Materialize();
    pendingPacket_ = true;
    pendingMethod_ = commandByte;
    pendingIndex_ = k;
    pendingPatches_ = patches;
    pendingContent_ = content;
  }

  void Append(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    std::memcpy(Reserve(n), bytes, n);
    Commit(n);
  }

  // Moves up to `n` bytes to `out`; returns how many.
  size_t Take(uint8_t* out, size_t n) {
    if (pendingPacket_ && head_ == end_ && n >= kDiscPacketBytes) {
      DiscPacketFill(pendingMethod_, pendingIndex_, out, pendingPatches_, pendingContent_);
      pendingPacket_ = false;
      consumed_ += kDiscPacketBytes;
      return kDiscPacketBytes;
    }
    if (pendingPacket_) Materialize();
    if (n > Size()) n = Size();
    if (n == 0) return 0;
    std::memcpy(out, data_.get() + head_, n);
    head_ += n;
    consumed_ += n;
    return n;
  }

  void Clear() {
    consumed_ += Size();
    head_ = end_ = 0;
    pendingPacket_ = false;
  }

 private:
  void Materialize() {
    pendingPacket_ = false;
    DiscPacketFill(pendingMethod_, pendingIndex_, ReserveBytes(kDiscPacketBytes), pendingPatches_, pendingContent_);
    Commit(kDiscPacketBytes);
  }

  uint8_t* ReserveBytes(size_t n) {
    if (head_ == end_) head_ = end_ = 0;
    if (capacity_ - end_ < n) {
      const size_t used = end_ - head_;
      if (capacity_ - used < n) {
        size_t grown = capacity_ ? capacity_ * 2 : 256 * 1024;
        while (grown - used < n) grown *= 2;
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
        if (used) std::memcpy(bigger.get(), data_.get() + head_, used);
        data_ = std::move(bigger);
        capacity_ = grown;
      } else {
        std::memmove(data_.get(), data_.get() + head_, used);
      }
      head_ = 0;
      end_ = used;
    }
    return data_.get() + end_;
  }

  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
  size_t head_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;
  bool pendingPacket_ = false;
  uint8_t pendingMethod_ = 0;
  uint64_t pendingIndex_ = 0;
  const DiscPatches* pendingPatches_ = nullptr;
  GameCubeContent pendingContent_ = GameCubeContent::Files;
};
