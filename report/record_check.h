// The dump record read back, and compared with what a verification just computed: the record
// says what the image was when it was dumped, so a difference now is damage done since. Pure; any
// thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "../verify/checksums.h"

// What a record says of its image.
struct RecordFields {
  char date[64];  // as written: "2026-12-12 21:30:05 +01:00"
  uint64_t sizeBytes;
  ChecksumTexts sums;  // lower-case hex
};

// Reads the record's text (the first of each field counts; CRLF or LF line ends). Returns 1 when
// it holds the date, the size and the three checksums; otherwise 0, with `missing` naming the
// first of them that is absent or malformed ("Date", "Size", "CRC32", "MD5", "SHA-1").
int ParseDumpRecord(const char* text, size_t length, RecordFields* out, const char** missing);

// The names of what differs between the record and the image ("size, CRC32, MD5, SHA-1"), "" when
// nothing does.
void RecordChanges(const RecordFields& record, uint64_t sizeBytes, const ChecksumTexts& sums, char* changed,
                   size_t size);

// "Record: matches the dump of <date>", or "Record: differs from the dump of <date>: size,
// CRC32, MD5, SHA-1 changed since" naming only what changed. Returns 1 when anything changed.
int FormatRecordComparison(const RecordFields& record, uint64_t sizeBytes, const ChecksumTexts& sums, char* line,
                           size_t size);
// The same for an image's line among many, with the record's day only: "matches its dump of
// 2026-12-12", "changed since its dump of 2026-12-12 (CRC32, MD5, SHA-1)".
int FormatRecordBrief(const RecordFields& record, uint64_t sizeBytes, const ChecksumTexts& sums, char* text,
                      size_t size);
