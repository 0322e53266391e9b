// The console protocol and the table of extraction methods: constant data, shared by the worker
// and the tests.
#pragma once
#include <stdint.h>

// Host to console: start an extraction of one kind of disc.
constexpr uint8_t CMD_EXTRACT_GAMECUBE = 0x22;
constexpr uint8_t CMD_EXTRACT_WII_SL = 0x63;
constexpr uint8_t CMD_EXTRACT_WII_DL = 0x40;

// Console to host (both handshake replies) and host to console (a packet was accepted).
constexpr uint8_t BYTE_ACK = 0xAA;
// Host to console: send the same packet again / stop the extraction.
constexpr uint8_t BYTE_RESEND = 0xBB;
constexpr uint8_t BYTE_STOP = 0xBA;

// A packet is a block of disc data followed by the big-endian sum of its bytes.
constexpr uint32_t BLOCK_SIZE = 61440;
constexpr uint32_t PACKET_SIZE = BLOCK_SIZE + 4;

struct ExtractMethod {
  const char* label;       // item of the method list
  const char* statusText;  // first log line of an extraction
  uint8_t command;
  uint32_t fullPackets;
  uint32_t tailSize;  // unchecked bytes after the last packet, smaller than BLOCK_SIZE
};

// Indexed by the method list's selection; the list shows the labels in this order.
// One table in the whole program (inline), so a method may be told by its address in any file.
inline constexpr ExtractMethod kExtractMethods[] = {
    {"Gamecube Game", "Gamecube Game Selected", CMD_EXTRACT_GAMECUBE, 23762, 40960},
    {"Wii Single Layer", "Wii Game Selected (Single Layer)", CMD_EXTRACT_WII_SL, 76497, 4096},
    {"Wii Dual Layer", "Wii Game Selected (Dual Layer)", CMD_EXTRACT_WII_DL, 138528, 0},
};
constexpr int EXTRACT_METHOD_COUNT = sizeof kExtractMethods / sizeof kExtractMethods[0];

// The method list's last item, after the table's rows: the worker starts with the first row's
// command (no disc is shorter than its image) and takes the method from block 0 and the Wii
// partition table. It has no command of its own.
constexpr int METHOD_AUTO = EXTRACT_METHOD_COUNT;
constexpr const char kAutoMethodLabel[] = "Auto (detects the disc)";

constexpr uint64_t ImageSize(const ExtractMethod& m) {
  return (uint64_t)m.fullPackets * BLOCK_SIZE + m.tailSize;
}
static_assert(ImageSize(kExtractMethods[0]) == 1459978240ull, "GameCube image size");
static_assert(ImageSize(kExtractMethods[1]) == 4699979776ull, "Wii single-layer image size");
static_assert(ImageSize(kExtractMethods[2]) == 8511160320ull, "Wii dual-layer image size");
static_assert(kExtractMethods[0].tailSize <= PACKET_SIZE && kExtractMethods[1].tailSize <= PACKET_SIZE,
              "the tail is received into the packet buffer");

// The packet's trailer: four bytes, most significant first.
uint32_t ReadBE32(const uint8_t* bytes);
// Sum of the first `length` bytes as unsigned values, wrapping at 2^32; 0 for length <= 0.
uint32_t PacketChecksum(const uint8_t* data, int32_t length);
