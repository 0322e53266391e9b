// The disc the simulated console "holds": a deterministic byte stream per extraction method,
// computed from the offset alone, so a test can check a written image chunk by chunk without
// keeping a second copy of it. Header-only, no Windows: the simulator calls it under its device
// lock; test programs call it from any thread (everything here is a pure function).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr size_t kDiscBlockBytes = 61440;  // data bytes in one packet
constexpr size_t kDiscTrailerBytes = 4;    // big-endian byte sum after the data
constexpr size_t kDiscPacketBytes = kDiscBlockBytes + kDiscTrailerBytes;

// How a method's disc is cut: full packets, then a tail of raw bytes with no checksum.
struct DiscLayout {
  uint64_t packets;
  uint32_t tailBytes;
};

// The console's own layout for each command byte; false for a byte that is no command.
inline bool DiscDefaultLayout(uint8_t commandByte, DiscLayout* out) {
  switch (commandByte) {
    case 0x22: *out = {23762, 40960}; return true;   // GameCube
    case 0x63: *out = {76497, 4096}; return true;    // Wii, single layer
    case 0x40: *out = {138528, 0}; return true;      // Wii, dual layer
    default: return false;
  }
}

namespace disc_detail {
// splitmix64 evaluated at a counter: every 8-byte word is independent of the others, so any
// range can be produced without producing what comes before it.
inline uint64_t Word(uint8_t commandByte, uint64_t wordIndex) {
  uint64_t z = (0x6b6176656c303031ull ^ (uint64_t(commandByte) << 56)) +
               (wordIndex + 1) * 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

inline uint8_t Byte(uint8_t commandByte, uint64_t offset) {
  return uint8_t(Word(commandByte, offset >> 3) >> (8 * (offset & 7)));
}
}  // namespace disc_detail

// Writes the disc bytes [offset, offset + len) of the method `commandByte` to `out`. Words are
// stored little-endian. Any offset and length work; whole words at offsets that are multiples of
// 8 take the fast path (every packet and tail does).
inline void DiscContentFill(uint8_t commandByte, uint64_t offset, uint8_t* out, size_t len) {
  while (len > 0 && (offset & 7) != 0) {
    *out++ = disc_detail::Byte(commandByte, offset++);
    --len;
  }
  const uint64_t first = offset >> 3;
  const size_t words = len >> 3;
  for (size_t i = 0; i < words; ++i) {
    const uint64_t w = disc_detail::Word(commandByte, first + i);
    uint8_t* p = out + 8 * i;
    for (int b = 0; b < 8; ++b) p[b] = uint8_t(w >> (8 * b));
  }
  offset += uint64_t(words) * 8;
  out += words * 8;
  len -= words * 8;
  while (len > 0) {
    *out++ = disc_detail::Byte(commandByte, offset++);
    --len;
  }
}

// The packet trailer: the sum of the data bytes as unsigned bytes, wrapping at 32 bits.
inline uint32_t DiscBlockChecksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i < len; ++i) sum += data[i];
  return sum;
}

// A whole, correct packet k of the method: its data block, then the big-endian checksum.
inline void DiscPacketFill(uint8_t commandByte, uint64_t k, uint8_t* out) {
  DiscContentFill(commandByte, k * kDiscBlockBytes, out, kDiscBlockBytes);
  const uint32_t sum = DiscBlockChecksum(out, kDiscBlockBytes);
  for (int i = 0; i < 4; ++i) out[kDiscBlockBytes + i] = uint8_t(sum >> (24 - 8 * i));
}

// What an image written from a run should hold at [offset, offset + len): the disc content,
// except the packets the console served as all-zero blocks (the `zero` damage kind; a parsed
// simulator configuration lists them with SimConfig::ZeroPackets()).
inline void DiscExpectedFill(uint8_t commandByte, uint64_t offset, uint8_t* out, size_t len,
                             const std::vector<uint64_t>& zeroPackets) {
  DiscContentFill(commandByte, offset, out, len);
  for (uint64_t k : zeroPackets) {
    const uint64_t begin = k * kDiscBlockBytes;
    const uint64_t end = begin + kDiscBlockBytes;
    const uint64_t from = begin > offset ? begin : offset;
    const uint64_t to = end < offset + len ? end : offset + len;
    if (from < to) std::memset(out + (from - offset), 0, size_t(to - from));
  }
}
