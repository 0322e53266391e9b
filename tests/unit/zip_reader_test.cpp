// The DAT out of a zip: zips built here with zlib, whole and damaged in the ways a download can be.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "dat_download/zip_reader.h"

namespace {

// A small DAT with a header and one game; a successful extraction must return exactly these bytes.
const std::string kDat = "<?xml version=\"1.0\"?>\n<datafile><header><name>Nintendo - GameCube</name></header>"
                         "<game name=\"Melee\"><rom name=\"Melee.iso\" size=\"1459978240\"/></game></datafile>\n";
// Ends in .dat and holds no folder, drive or "..", so it is the name every valid case expects
// back.
const std::string kDatName = "Nintendo - GameCube - Datfile (3) (2026-12-01 10-00-00).dat";

// One zip entry. The defaults give a deflated member with its true CRC-32 and size; each test
// changes one field to spoil it.
struct Member {
  std::string name;
  std::string data;
  uint16_t method = 8;          // 0 stored, 8 deflate; anything else is written as stored
  uint16_t flags = 0;
  uint32_t crcXor = 0;          // a CRC-32 the data does not have
  int64_t unpackedClaim = -1;   // a size the data does not have
};

// Zip fields are little-endian, so the low byte goes first: 0x0014 becomes 14 00.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
// The low half is written first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string Deflate(const std::string& data) {
  z_stream z = {};
  // Negative window bits give raw deflate with no zlib header or trailer, which is what zip method
  // 8 holds.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // deflateBound is the largest size the packed data can reach, so a single Z_FINISH call
  // completes the stream; total_out then trims the string.
  std::string out(deflateBound(&z, (uLong)data.size()), '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A zip as any archiver writes it: local headers and data, the central directory, its end.
std::vector<uint8_t> MakeZip(const std::vector<Member>& members) {
  std::vector<uint8_t> zip, directory;
  for (const Member& m : members) {
    // Any method other than 8 copies the bytes unchanged, so method 12 holds plain data that the
    // reader has to refuse by its method alone.
    std::string packed = m.method == 8 ? Deflate(m.data) : m.data;
    // The CRC-32 is taken over the unpacked data and then XORed; crcXor 1 changes only the lowest
    // bit.
    uint32_t crc = (uint32_t)crc32(0, (const Bytef*)m.data.data(), (uInt)m.data.size()) ^ m.crcXor;
    uint32_t unpacked = m.unpackedClaim >= 0 ? (uint32_t)m.unpackedClaim : (uint32_t)m.data.size();
    // Where this local header starts; the directory entry records it so the reader can find the
    // member.
    uint32_t offset = (uint32_t)zip.size();
    // The fields that the local header and the directory entry share, from the version needed
    // through the extra length, written the same way so the two agree.
    auto common = [&](std::vector<uint8_t>& out) {
      Put16(out, 20);
      Put16(out, m.flags);
      Put16(out, m.method);
      Put32(out, 0);  // time and date
      Put32(out, crc);
      Put32(out, (uint32_t)packed.size());
      Put32(out, unpacked);
      Put16(out, (uint32_t)m.name.size());
      Put16(out, 0);  // extra
    };
    Put32(zip, 0x04034b50);
    common(zip);
    zip.insert(zip.end(), m.name.begin(), m.name.end());
    zip.insert(zip.end(), packed.begin(), packed.end());
    Put32(directory, 0x02014b50);
    Put16(directory, 20);  // made by
    common(directory);
    // The directory entry's three extra 16-bit fields.
    for (int i = 0; i < 3; i++) Put16(directory, 0);  // comment, disk, internal attributes
    Put32(directory, 0);                              // external attributes
    Put32(directory, offset);
    directory.insert(directory.end(), m.name.begin(), m.name.end());
  }
  // The directory follows the last member's data; its size and start go into the end record.
  uint32_t directoryOffset = (uint32_t)zip.size();
  zip.insert(zip.end(), directory.begin(), directory.end());
  // End of central directory record; 483 writes both 16-bit disk numbers as zero at once.
  Put32(zip, 0x06054b50);
  Put32(zip, 0);  // disks
  Put16(zip, (uint32_t)members.size());
  Put16(zip, (uint32_t)members.size());
  Put32(zip, (uint32_t)directory.size());
  Put32(zip, directoryOffset);
  // Comment length 0, so the end record is exactly the last 22 bytes of the zip.
  Put16(zip, 0);
  return zip;
}

// Member{name, kDat, method} leaves flags, crcXor and unpackedClaim at their defaults.
Member Dat(const std::string& name = kDatName, uint16_t method = 8) { return Member{name, kDat, method}; }

struct Case {
  const char* what;
  std::vector<uint8_t> zip;
  ZipError expected;
};

std::vector<uint8_t> Cut(std::vector<uint8_t> zip, size_t keep) {
  zip.resize(keep);
  return zip;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A well-formed one-member zip; the cut cases and EveryCutIsRefused shorten copies of it.
const std::vector<uint8_t> kWhole = MakeZip({Dat()});

std::vector<Case> Cases() {
  Member badCrc = Dat();
  badCrc.crcXor = 1;
  Member storedBadCrc = Dat(kDatName, 0);
  // The stored case flips the top bit, so the mismatch is caught without any inflating.
  storedBadCrc.crcXor = 0x80000000;
  // Twenty megabytes of one byte pack to some twenty kilobytes: far beyond any DAT's ratio.
  Member bomb{kDatName, std::string(20 << 20, ' ')};
  Member lyingSize = Dat();
  // The header claims half of kDat's size while the deflate stream inflates to all of it; the
  // expected verdict is ZIP_BOMB.
  lyingSize.unpackedClaim = (int64_t)kDat.size() / 2;  // the stream holds more than the zip says
  Member huge = Dat();
  // 300 << 20 is 314572800 bytes, above the 268435456 of 256 MB, though the actual data is small.
  huge.unpackedClaim = 300ll << 20;
  Member encrypted = Dat();
  // Bit 0 of the zip general-purpose flags marks an encrypted member.
  encrypted.flags = 1;
  Member bzip2 = Dat(kDatName, 12);
  return {
      {"stored", MakeZip({Dat(kDatName, 0)}), ZIP_OK},
      {"deflate", kWhole, ZIP_OK},
      {"beside a folder and a text", MakeZip({Member{"docs/", ""}, Member{"readme.txt", "hello"}, Dat()}), ZIP_OK},
      {"CRC-32 mismatch, deflate", MakeZip({badCrc}), ZIP_CRC_MISMATCH},
      {"CRC-32 mismatch, stored", MakeZip({storedBadCrc}), ZIP_CRC_MISMATCH},
      {"cut in the data", Cut(kWhole, kWhole.size() / 2), ZIP_CUT_SHORT},
      {"cut in the directory's end", Cut(kWhole, kWhole.size() - 5), ZIP_CUT_SHORT},
      {"an HTML page", Bytes("<html><body>Not here</body></html>"), ZIP_NOT_A_ZIP},
      {"nothing", {}, ZIP_NOT_A_ZIP},
      {"no .dat", MakeZip({Member{"readme.txt", kDat}}), ZIP_NO_DAT},
      {"two .dat", MakeZip({Dat(), Dat("other.dat")}), ZIP_SEVERAL_DATS},
      {"a name with ..", MakeZip({Dat("../" + kDatName)}), ZIP_UNSAFE_NAME},
      {"a name with .. and backslashes", MakeZip({Dat("..\\..\\evil.dat")}), ZIP_UNSAFE_NAME},
      {"a name with a folder", MakeZip({Dat("redump/" + kDatName)}), ZIP_UNSAFE_NAME},
      {"a name with a drive", MakeZip({Dat("C:evil.dat")}), ZIP_UNSAFE_NAME},
      {"a device's name", MakeZip({Dat("con.dat")}), ZIP_UNSAFE_NAME},
      {"a bomb by ratio", MakeZip({bomb}), ZIP_BOMB},
      {"more data than the zip says", MakeZip({lyingSize}), ZIP_BOMB},
      {"over 256 MB unpacked", MakeZip({huge}), ZIP_TOO_LARGE},
      {"encrypted", MakeZip({encrypted}), ZIP_UNSUPPORTED},
      {"another method", MakeZip({bzip2}), ZIP_UNSUPPORTED},
  };
}

TEST(ZipReader, TakesTheOneDatOutOrSaysWhyNot) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ZipDat dat;
    // Seeded so that the failure cases prove the reader clears the name instead of leaving it
    // untouched.
    dat.name = "left over";
    ZipError error = ExtractDat(c.zip.data(), c.zip.size(), &dat);
    EXPECT_EQ(error, c.expected) << ZipErrorText(error);
    if (c.expected == ZIP_OK) {
      EXPECT_EQ(dat.name, kDatName);
      EXPECT_EQ(std::string(dat.bytes.begin(), dat.bytes.end()), kDat);
    } else {
      EXPECT_TRUE(dat.name.empty());
      EXPECT_TRUE(dat.bytes.empty());
    }
  }
}

// Whatever a download is cut to, the reader refuses it.
TEST(ZipReader, EveryCutIsRefused) {
  // Every length from 0 up to one byte short, so cuts inside the local header, the data, the
  // directory and the end record are all covered.
  for (size_t keep = 0; keep < kWhole.size(); keep++) {
    std::vector<uint8_t> cut(kWhole.begin(), kWhole.begin() + keep);
    ZipDat dat;
    ZipError error = ExtractDat(cut.data(), cut.size(), &dat);
    EXPECT_NE(error, ZIP_OK) << "cut to " << keep << " bytes";
  }
}

}  // namespace
