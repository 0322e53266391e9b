// The disc the simulated console "holds", per extraction method, computed from the offset alone,
// so a test can check a written image chunk by chunk without keeping a second copy of it: a
// GameCube disc laid out as a retail one (gamecube_disc.h), or a pseudo-random stream (the Wii
// discs, and the GameCube disc where a test needs one that no compression shrinks), under a few
// patches where a real disc says something about itself. Header-only, no Windows: the simulator
// calls it under its device lock; test programs call it from any thread (everything here is a
// pure function).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gamecube_disc.h"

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

// Bytes the disc carries at fixed places instead of the generated stream: its header (and what
// else a test asks for). Patches do not overlap.
struct DiscPatch {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};
using DiscPatches = std::vector<DiscPatch>;

// What the header at the start of the disc says.
enum class DiscHeaderKind { GameCube, Wii, Neither };
struct DiscHeaderSpec {
  DiscHeaderKind kind = DiscHeaderKind::GameCube;
  std::string gameId = "GKDE01";           // game code (4) and maker code (2)
  std::vector<uint8_t> title;              // raw bytes, at most 64 used
  uint8_t discNumber = 0;
  uint8_t revision = 0;
};

constexpr uint32_t kDiscWiiMagic = 0x5D1C9EA3;       // big-endian at 0x18
constexpr uint32_t kDiscGameCubeMagic = 0xC2339F3D;  // big-endian at 0x1C
constexpr size_t kDiscHeaderBytes = 0x60;

// The disc of each method holds a header of its own kind.
inline DiscHeaderSpec DiscDefaultHeader(uint8_t commandByte) {
  DiscHeaderSpec h;
  static const char kTitle[] = "Kavrel Test Disc";
  h.title.assign(kTitle, kTitle + sizeof kTitle - 1);
  if (commandByte != 0x22) {
    h.kind = DiscHeaderKind::Wii;
    h.gameId = "RKDE01";
  }
  return h;
}

inline void DiscPutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The header as bytes 0 to 0x5F of the disc. A header with neither magic word still carries its
// game code and title: a damaged or unusual disc.
inline DiscPatch DiscHeaderPatch(const DiscHeaderSpec& h) {
  DiscPatch p{0, std::vector<uint8_t>(kDiscHeaderBytes, 0)};
  for (size_t i = 0; i < 6 && i < h.gameId.size(); ++i) p.bytes[i] = uint8_t(h.gameId[i]);
  p.bytes[6] = h.discNumber;
  p.bytes[7] = h.revision;
  if (h.kind == DiscHeaderKind::Wii) DiscPutBE32(&p.bytes[0x18], kDiscWiiMagic);
  if (h.kind == DiscHeaderKind::GameCube) DiscPutBE32(&p.bytes[0x1C], kDiscGameCubeMagic);
  for (size_t i = 0; i < 64 && i < h.title.size(); ++i) p.bytes[0x20 + i] = h.title[i];
  return p;
}

// The partitions a Wii disc lists at 0x40000, each with the header at its start that says where
// its data lies. The disc's data ends where the last partition's data ends: past the
// single-layer image size on a dual-layer disc.
enum class WiiLayout {
  None,         // no partition table (a GameCube disc)
  Single,       // one game partition, data ending at 4.38 GB
  Dual,         // one game partition, data ending at 7.93 GB
  UpdateFirst,  // an update partition, then a dual-layer game partition
  Channel,      // a game partition and a channel partition after it, single layer
  Split,        // a single-layer game partition whose header fields straddle two blocks
  Nonsense,     // a partition count no disc has
};

struct DiscPartition {
  uint64_t offset;  // from the start of the disc
  uint32_t type;    // 0 game, 1 update, 2 channel
  uint64_t dataOffset, dataSize;  // from the partition's start
};

constexpr uint64_t kDiscPartitionInfo = 0x40000;
constexpr uint64_t kDiscGamePartition = 0xF800000;  // where retail discs put the game

inline std::vector<DiscPartition> DiscPartitionsOf(WiiLayout layout) {
  const DiscPartition single = {kDiscGamePartition, 0, 0x20000, 0xF58F0000};  // ends at 4,379,967,488
  const DiscPartition dual = {kDiscGamePartition, 0, 0x20000, 0x1C9280000};   // ends at 7,929,987,072
  switch (layout) {
    case WiiLayout::Single: return {single};
    case WiiLayout::Dual: return {dual};
    case WiiLayout::UpdateFirst: return {{0x50000, 1, 0x20000, 0x800000}, dual};
    case WiiLayout::Channel: return {single, {0x105200000, 2, 0x20000, 0x1000000}};
    case WiiLayout::Split: return {{61440ull * 4300 - 0x2BC, 0, 0x20000, 0xF58F0000}};
    default: return {};
  }
}

inline DiscPatch DiscBE32Patch(uint64_t offset, std::initializer_list<uint32_t> words) {
  DiscPatch p{offset, std::vector<uint8_t>(4 * words.size())};
  size_t i = 0;
  for (uint32_t w : words) DiscPutBE32(&p.bytes[4 * i++], w);
  return p;
}

// The partition table (all in the first of the four groups) and each partition's data fields.
inline void DiscAddWiiLayout(WiiLayout layout, DiscPatches* patches) {
  if (layout == WiiLayout::None) return;
  const uint64_t table = kDiscPartitionInfo + 0x20;
  if (layout == WiiLayout::Nonsense) {
    patches->push_back(DiscBE32Patch(kDiscPartitionInfo, {200, uint32_t(table >> 2), 0, 0, 0, 0, 0, 0}));
    return;
  }
  const std::vector<DiscPartition> parts = DiscPartitionsOf(layout);
  patches->push_back(DiscBE32Patch(kDiscPartitionInfo, {uint32_t(parts.size()), uint32_t(table >> 2), 0, 0, 0, 0, 0, 0}));
  DiscPatch entries{table, {}};
  for (const DiscPartition& p : parts) {
    DiscPatch e = DiscBE32Patch(0, {uint32_t(p.offset >> 2), p.type});
    entries.bytes.insert(entries.bytes.end(), e.bytes.begin(), e.bytes.end());
    patches->push_back(DiscBE32Patch(p.offset + 0x2B8, {uint32_t(p.dataOffset >> 2), uint32_t(p.dataSize >> 2)}));
  }
  patches->push_back(entries);
}

// A method's disc by default: a GameCube disc for the GameCube method, a Wii disc of the chosen
// layer count for the Wii methods.
inline WiiLayout DiscDefaultWiiLayout(uint8_t commandByte) {
  return commandByte == 0x22 ? WiiLayout::None : commandByte == 0x40 ? WiiLayout::Dual : WiiLayout::Single;
}

inline DiscPatches DiscPatchesFor(const DiscHeaderSpec& h, WiiLayout layout) {
  DiscPatches patches = {DiscHeaderPatch(h)};
  DiscAddWiiLayout(layout, &patches);
  return patches;
}

// The patches of a method's disc when the test sets nothing else; made once per method.
inline const DiscPatches& DiscDefaultPatches(uint8_t commandByte) {
  static const DiscPatches kGameCube = DiscPatchesFor(DiscDefaultHeader(0x22), WiiLayout::None);
  static const DiscPatches kWiiSingle = DiscPatchesFor(DiscDefaultHeader(0x63), WiiLayout::Single);
  static const DiscPatches kWiiDual = DiscPatchesFor(DiscDefaultHeader(0x40), WiiLayout::Dual);
  return commandByte == 0x22 ? kGameCube : commandByte == 0x40 ? kWiiDual : kWiiSingle;
}

// Copies the patches' bytes that fall into [offset, offset + len) over `out`.
inline void DiscApplyPatches(const DiscPatches& patches, uint64_t offset, uint8_t* out, size_t len) {
  for (const DiscPatch& p : patches) {
    const uint64_t begin = p.offset, end = p.offset + p.bytes.size();
    const uint64_t from = begin > offset ? begin : offset;
    const uint64_t to = end < offset + len ? end : offset + len;
    if (from < to) std::memcpy(out + (from - offset), p.bytes.data() + (from - begin), size_t(to - from));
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

// What the GameCube disc holds past its header: files and padding as on a retail disc, or one
// pseudo-random stream, the worst case for compression (the Wii discs always hold that).
enum class GameCubeContent { Files, Random };

// The pseudo-random stream [offset, offset + len) of a method (words stored little-endian). Any
// offset and length work; whole words at offsets that are multiples of 8 take the fast path
// (every packet and tail does).
inline void DiscRandomFill(uint8_t commandByte, uint64_t offset, uint8_t* out, size_t len) {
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

// Writes the disc bytes [offset, offset + len) of the method `commandByte` to `out`: the disc's
// content under the patches (the method's default ones when null). The GameCube disc's padding
// follows the game code and disc number the patched header gives.
inline void DiscContentFill(uint8_t commandByte, uint64_t offset, uint8_t* out, size_t len,
                            const DiscPatches* patches = nullptr,
                            GameCubeContent content = GameCubeContent::Files) {
  const DiscPatches& applied = patches ? *patches : DiscDefaultPatches(commandByte);
  if (commandByte == 0x22 && content == GameCubeContent::Files) {
    uint8_t head[8] = {};  // game code, maker, disc number
    DiscApplyPatches(applied, 0, head, sizeof head);
    gamecube_disc::Fill(offset, out, len, head, head[6]);
  } else {
    DiscRandomFill(commandByte, offset, out, len);
  }
  DiscApplyPatches(applied, offset, out, len);
}

// The packet trailer: the sum of the data bytes as unsigned bytes, wrapping at 32 bits.
inline uint32_t DiscBlockChecksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i < len; ++i) sum += data[i];
  return sum;
}

// A whole, correct packet k of the method: its data block, then the big-endian checksum.
inline void DiscPacketFill(uint8_t commandByte, uint64_t k, uint8_t* out, const DiscPatches* patches = nullptr,
                           GameCubeContent content = GameCubeContent::Files) {
  DiscContentFill(commandByte, k * kDiscBlockBytes, out, kDiscBlockBytes, patches, content);
  const uint32_t sum = DiscBlockChecksum(out, kDiscBlockBytes);
  for (int i = 0; i < 4; ++i) out[kDiscBlockBytes + i] = uint8_t(sum >> (24 - 8 * i));
}

// What an image written from a run should hold at [offset, offset + len): the disc content,
// except the packets the console served as all-zero blocks (the `zero` damage kind; a parsed
// simulator configuration lists them with SimConfig::ZeroPackets()).
inline void DiscExpectedFill(uint8_t commandByte, uint64_t offset, uint8_t* out, size_t len,
                             const std::vector<uint64_t>& zeroPackets, const DiscPatches* patches = nullptr,
                             GameCubeContent content = GameCubeContent::Files) {
  DiscContentFill(commandByte, offset, out, len, patches, content);
  for (uint64_t k : zeroPackets) {
    const uint64_t begin = k * kDiscBlockBytes;
    const uint64_t end = begin + kDiscBlockBytes;
    const uint64_t from = begin > offset ? begin : offset;
    const uint64_t to = end < offset + len ? end : offset + len;
    if (from < to) std::memset(out + (from - offset), 0, size_t(to - from));
  }
}
