// CRC32, MD5 and SHA-1 of the image: published vectors, and one buffer whose values Python's zlib
// and hashlib gave, fed whole and in pieces of odd sizes as a hashing thread may get them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "verify/checksums.h"

namespace {

// The checksums of `data` fed in pieces whose sizes cycle through `pieces`.
ChecksumTexts Checksum(const std::string& data, const std::vector<size_t>& pieces) {
  ChecksumTexts texts = {};
  ChecksumState* state = BeginChecksums();
  EXPECT_TRUE(state);
  if (!state) return texts;
  const uint8_t* bytes = (const uint8_t*)data.data();
  size_t done = 0;
  for (size_t i = 0; done < data.size(); i++) {
    size_t n = std::min(pieces[i % pieces.size()], data.size() - done);
    UpdateChecksums(state, bytes + done, n);
    done += n;
  }
  DiscChecksums sums;
  EXPECT_EQ(FinishChecksums(state, &sums), 1);
  FormatChecksums(sums, &texts);
  return texts;
}

TEST(Checksums, PublishedVectors) {
  const struct {
    const char* data;
    const char *crc32, *md5, *sha1;
  } cases[] = {
      {"", "00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"123456789", "cbf43926", "25f9e794323b453885f5181f1b624d0b", "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
  };
  for (const auto& c : cases) {
    ChecksumTexts texts = Checksum(c.data, {SIZE_MAX});
    EXPECT_STREQ(texts.crc32, c.crc32) << '"' << c.data << '"';
    EXPECT_STREQ(texts.md5, c.md5) << '"' << c.data << '"';
    EXPECT_STREQ(texts.sha1, c.sha1) << '"' << c.data << '"';
  }
}

TEST(Checksums, SameResultInAnyPieces) {
  // Three whole blocks and a tail; byte i is (7i + i/2048) mod 256.
  std::string data(3 * 61440 + 1234, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)((i * 7 + (i >> 11)) & 0xFF);
  const std::vector<size_t> cuts[] = {
      {SIZE_MAX}, {61440}, {1}, {61440, 7, 4093, 1}, {0, 3, 65541, 0}, {61439},
  };
  for (const auto& pieces : cuts) {
    ChecksumTexts texts = Checksum(data, pieces);
    std::string described;
    for (size_t n : pieces) described += std::to_string(n) + " ";
    EXPECT_STREQ(texts.crc32, "99f6ef05") << "pieces of " << described;
    EXPECT_STREQ(texts.md5, "0c1c113b2f2b4725e86ff95f9588b096") << "pieces of " << described;
    EXPECT_STREQ(texts.sha1, "c8351a3e48b021e5feaacf35b019d57a40d936f5") << "pieces of " << described;
  }
}

}  // namespace
