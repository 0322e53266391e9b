// Reading a dump record back and comparing it with a fresh verification, and the size line of a
// file that is no whole image.
#include <gtest/gtest.h>

#include <string>

#include "image_verify/image_size.h"
#include "report/dump_record.h"
#include "report/record_check.h"

namespace {

// Checks the dump record round trip. WrittenRecord formats a record with FormatDumpRecord.
// ParseDumpRecord reads it back into RecordFields; on failure it returns 0 and points its last
// argument at the name of the field it could not read. FormatRecordComparison names what differs
// between a record and a fresh size and checksums. FormatImageSizeLine writes a warning only for
// sizes no image has. kSums and kDate are the fixed texts each check goes back to.
const ChecksumTexts kSums = {"65ebd819", "be6eba1d701f6b7d8608f815476408c3",
                             "3eabe739dfdeaab8bca9cc1f8d3cb366f764fa5f"};
const char kDate[] = "2026-12-12 21:30:05 +01:00";

// The record as the extraction writes it.
std::string WrittenRecord() {
  // The record's checksums point at kSums, so a parse can be compared field by field with kSums's
  // own text.
  DumpRecord record = {"D:\\dumps\\melee.iso", "Gamecube Game", "Disc: GKDE01", 1459978240, &kSums, 25000, 0,
                       "Redump: no DAT found (File > Get Redump DATs\u2026 fetches them)"};
  char text[2048];
  FormatDumpRecord(record, kDate, text, sizeof text);
  return text;
}

// `text` with the first line that starts with `prefix` replaced by `line` (removed when empty).
std::string WithLine(std::string text, const std::string& prefix, const std::string& line) {
  // Searching for "\n" plus the prefix matches only at the start of a line after the first one,
  // never a prefix found mid-line.
  size_t at = text.find("\n" + prefix);
  if (at == std::string::npos) return text;
  size_t end = text.find('\n', at + 1);
  // The range from at + 1 through end takes the line with its '\r' and '\n'. A removal leaves no
  // blank line, and a replacement gets a fresh CRLF.
  return text.replace(at + 1, end - at, line.empty() ? "" : line + "\r\n");
}

TEST(DumpRecordReadBack, WhatTheExtractionWritesReadsBack) {
  const std::string text = WrittenRecord();
  RecordFields record;
  const char* missing = "";
  // On failure the message shows the field named in missing together with the whole text.
  ASSERT_EQ(ParseDumpRecord(text.data(), text.size(), &record, &missing), 1) << missing << " in\n" << text;
  EXPECT_STREQ(record.date, kDate);
  EXPECT_EQ(record.sizeBytes, 1459978240u);
  EXPECT_STREQ(record.sums.crc32, kSums.crc32);
  EXPECT_STREQ(record.sums.md5, kSums.md5);
  EXPECT_STREQ(record.sums.sha1, kSums.sha1);
}

TEST(DumpRecordReadBack, EditedOrDamagedRecords) {
  const std::string good = WrittenRecord();
  // Dropping every '\r' leaves bare LF line ends, which the parse must accept as well.
  std::string lfOnly;
  for (char c : good)
    if (c != '\r') lfOnly += c;
  const struct {
    const char* name;
    std::string text;
    const char* missing;  // null: it reads
  } cases[] = {
      {"LF line ends", lfOnly, nullptr},
      {"an earlier version's Redump line",
       WithLine(good, "Redump: ", "Redump: no DAT found beside the program"), nullptr},
      {"upper-case hex", WithLine(good, "MD5: ", "MD5: BE6EBA1D701F6B7D8608F815476408C3"), nullptr},
      {"the record cut after its size", good.substr(0, good.find("CRC32: ")), "CRC32"},
      {"empty", "", "Date"},
      {"some other text file", "Shopping list\r\nSize: large\r\n", "Date"},
      {"no date", WithLine(good, "Date: ", ""), "Date"},
      {"a date with a control character", WithLine(good, "Date: ", "Date: 2026\x01"), "Date"},
      {"size without its unit", WithLine(good, "Size: ", "Size: 1459978240"), "Size"},
      {"size that is no number", WithLine(good, "Size: ", "Size: 14599x8240 bytes"), "Size"},
      {"size beyond 64 bits", WithLine(good, "Size: ", "Size: 99999999999999999999 bytes"), "Size"},
      {"checksums the system could not compute", WithLine(good, "CRC32: ", "CRC32: -"), "CRC32"},
      {"MD5 one digit short", WithLine(good, "MD5: ", "MD5: be6eba1d701f6b7d8608f815476408c"), "MD5"},
      {"SHA-1 with a non-hex digit", WithLine(good, "SHA-1: ", "SHA-1: 3eabe739dfdeaab8bca9cc1f8d3cb366f764fa5g"),
       "SHA-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFields record;
    const char* missing = "";
    // A record that reads returns 1, one that does not returns 0, and in that case the field named
    // must be the first one the case breaks.
    EXPECT_EQ(ParseDumpRecord(c.text.data(), c.text.size(), &record, &missing), c.missing ? 0 : 1);
    if (c.missing)
      EXPECT_STREQ(missing, c.missing);
    else
      EXPECT_STREQ(record.sums.md5, kSums.md5);
  }
}

TEST(DumpRecordComparison, NamesWhatChangedSinceTheDump) {
  // The fields are zeroed first and then filled the way a successful parse would fill them.
  RecordFields record = {};
  snprintf(record.date, sizeof record.date, "%s", kDate);
  record.sizeBytes = 1459978240;
  record.sums = kSums;
  ChecksumTexts otherSums = {"0badf00d", "00112233445566778899aabbccddeeff",
                             "0123456789abcdef0123456789abcdef01234567"};
  ChecksumTexts onlyCrc = kSums;
  // onlyCrc differs from kSums in its CRC32 alone.
  snprintf(onlyCrc.crc32, sizeof onlyCrc.crc32, "0badf00d");
  // Changed fields are listed in the order size, CRC32, MD5, SHA-1. A size 240 bytes short is
  // named along with the checksums.
  const struct {
    const char* name;
    uint64_t size;
    ChecksumTexts sums;
    std::string line;
  } cases[] = {
      {"the same", 1459978240, kSums, std::string("Record: matches the dump of ") + kDate},
      {"one byte changed", 1459978240, otherSums,
       std::string("Record: differs from the dump of ") + kDate + ": CRC32, MD5, SHA-1 changed since"},
      {"cut short", 1459978000, otherSums,
       std::string("Record: differs from the dump of ") + kDate + ": size, CRC32, MD5, SHA-1 changed since"},
      {"one checksum alone", 1459978240, onlyCrc,
       std::string("Record: differs from the dump of ") + kDate + ": CRC32 changed since"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char line[256];
    FormatRecordComparison(record, c.size, c.sums, line, sizeof line);
    EXPECT_EQ(line, c.line);
  }
}

// Traced: 4,000,000,000 lies 2,540,021,760 bytes from the smallest image size and 699,979,776 from
// the middle one, so the middle one is named. Zero is nearest the smallest size, and twice the
// largest is nearest the largest. A difference of one byte takes "byte" without "s".
TEST(ImageSizeLine, OnlyForSizesOfNoImageAndNamesTheNearest) {
  const std::string head = "Warning: the size is none of the three image sizes; the nearest is ";
  const struct {
    uint64_t size;
    const char* line;  // null: an image size, no line
  } cases[] = {
      {1459978240ull, nullptr},
      {4699979776ull, nullptr},
      {8511160320ull, nullptr},
      {0, "a GameCube image (1459978240 bytes): this file has 1459978240 bytes fewer"},
      {1459978239ull, "a GameCube image (1459978240 bytes): this file has 1 byte fewer"},
      {1459978240ull + 40960, "a GameCube image (1459978240 bytes): this file has 40960 bytes more"},
      {4000000000ull, "a single-layer Wii image (4699979776 bytes): this file has 699979776 bytes fewer"},
      {8511160320ull * 2, "a dual-layer Wii image (8511160320 bytes): this file has 8511160320 bytes more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The line starts empty; for image sizes the return of 0 is what is checked.
    char line[256] = "";
    EXPECT_EQ(FormatImageSizeLine(c.size, line, sizeof line), c.line ? 1 : 0);
    if (c.line) {
      EXPECT_EQ(line, head + c.line);
    }
  }
}

}  // namespace
