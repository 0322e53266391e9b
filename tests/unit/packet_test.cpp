// Packet arithmetic: the trailer decoding and the checksum that decide between ACK and RESEND.
#include <gtest/gtest.h>

#include <vector>

#include "../../extract/protocol.h"

// Checks the two pieces of arithmetic behind the choice between ACK and RESEND. ReadBE32 turns
// four trailer bytes into a number, most significant byte first. PacketChecksum adds a block's
// bytes as unsigned values into a 32-bit total that wraps, and a length of zero or below gives 0.
// Each Be32Case pairs four bytes with the value they must decode to.
struct Be32Case {
  uint8_t bytes[4];
  uint32_t value;
};

TEST(Packet, ReadBE32TakesTheMostSignificantByteFirst) {
  const Be32Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0u},
      {{0x00, 0x00, 0x00, 0x01}, 1u},
      {{0x01, 0x00, 0x00, 0x00}, 0x01000000u},
      {{0x00, 0xEF, 0x10, 0x00}, 15667200u},  // the largest valid checksum
      {{0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFEu},
      {{0x12, 0x34, 0x56, 0x78}, 0x12345678u},
  };
  for (const Be32Case& c : cases) EXPECT_EQ(ReadBE32(c.bytes), c.value) << std::hex << c.value;
}

TEST(Packet, ChecksumAddsBytesAsUnsignedValues) {
  std::vector<uint8_t> block(BLOCK_SIZE, 0);
  EXPECT_EQ(PacketChecksum(block.data(), BLOCK_SIZE), 0u) << "a zero block has a zero checksum";

  std::fill(block.begin(), block.end(), 0xFF);
  // This line expects 61440 × 255 for BLOCK_SIZE bytes of 0xFF, so BLOCK_SIZE is 61440 here. The
  // product, 15,667,200, is the table's largest valid checksum.
  EXPECT_EQ(PacketChecksum(block.data(), BLOCK_SIZE), 61440u * 255u) << "0xFF counts 255, not -1";

  // Truncated to a byte, i * 7 + 3 gives a varied pattern. The loop below adds up the expected sum
  // on its own, and block[0] is 3, which the check on a length of 1 relies on.
  for (size_t i = 0; i < block.size(); i++) block[i] = (uint8_t)(i * 7 + 3);
  uint32_t expected = 0;
  for (uint8_t b : block) expected += b;
  EXPECT_EQ(PacketChecksum(block.data(), BLOCK_SIZE), expected);
  EXPECT_EQ(PacketChecksum(block.data(), 1), 3u) << "only the first length bytes count";
}

TEST(Packet, ChecksumOfNoBytesIsZero) {
  uint8_t byte = 0x80;
  EXPECT_EQ(PacketChecksum(&byte, 0), 0u);
  // A negative length counts as no bytes and is never read as a huge unsigned count.
  EXPECT_EQ(PacketChecksum(&byte, -5), 0u);
}

TEST(Packet, ChecksumWrapsAt32Bits) {
  // 16,843,010 bytes of 0xFF sum to 2^32 + 254.
  std::vector<uint8_t> big(16843010, 0xFF);
  EXPECT_EQ(PacketChecksum(big.data(), (int32_t)big.size()), 254u);
}
