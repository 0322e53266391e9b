// Reading a dump record back: a few "Name: value" lines among others, written by WriteDumpRecord.
// A record may have been edited or damaged, so every field is checked for its form.
#include "record_check.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "progress_figures.h"

// The value of the first line that starts with `name` (e.g. "MD5: "), without its line end.
static bool FieldValue(const char* text, size_t length, const char* name, const char** value, size_t* valueLength) {
  const size_t nameLength = strlen(name);
  for (size_t start = 0; start < length;) {
    const char* line = text + start;
    const char* newline = (const char*)memchr(line, '\n', length - start);
    size_t lineLength = newline ? (size_t)(newline - line) : length - start;
    // start moves past the newline. For a last line without one, start ends up beyond length and
    // the loop stops.
    start += lineLength + 1;
    // Stripping a trailing CR lets records written with CRLF and ones edited to LF both parse.
    if (lineLength > 0 && line[lineLength - 1] == '\r') lineLength--;
    // A name matches only at a line's start, and the first matching line wins when a field is
    // repeated.
    if (lineLength >= nameLength && memcmp(line, name, nameLength) == 0) {
      *value = line + nameLength;
      *valueLength = lineLength - nameLength;
      return true;
    }
  }
  return false;
}

// `digits` hex digits, stored in lower case.
static bool HexField(const char* text, size_t length, const char* name, size_t digits, char* out) {
  const char* value;
  size_t valueLength;
  // The digit count must be exact: an MD5 value of 31 or 33 characters, or one with trailing
  // spaces, fails.
  if (!FieldValue(text, length, name, &value, &valueLength) || valueLength != digits) return false;
  for (size_t i = 0; i < digits; i++) {
    if (!isxdigit((unsigned char)value[i])) return false;
    out[i] = (char)tolower((unsigned char)value[i]);
  }
  // `out` must hold digits + 1 bytes; upper-case digits in the record are accepted.
  out[digits] = 0;
  return true;
}

// "Size: 1459978240 bytes"
static bool SizeField(const char* text, size_t length, uint64_t* out) {
  const char* value;
  size_t valueLength;
  if (!FieldValue(text, length, "Size: ", &value, &valueLength)) return false;
  static const char kUnit[] = " bytes";
  const size_t unitLength = sizeof kUnit - 1;
  // Using <= also rejects a value with no number before " bytes".
  if (valueLength <= unitLength || memcmp(value + valueLength - unitLength, kUnit, unitLength) != 0) return false;
  const size_t digits = valueLength - unitLength;
  // The largest 19-digit number, 9,999,999,999,999,999,999, stays below 2^64 - 1 (about 1.8 ×
  // 10^19), so the loop below cannot overflow.
  if (digits > 19) return false;  // beyond any file, and beyond 64 bits
  uint64_t n = 0;
  for (size_t i = 0; i < digits; i++) {
    if (!isdigit((unsigned char)value[i])) return false;
    // Leading zeros are accepted: "007 bytes" reads as 7.
    n = n * 10 + (uint64_t)(value[i] - '0');
  }
  *out = n;
  return true;
}

// The date as it will be shown: printable ASCII, at most the field's size.
static bool DateField(const char* text, size_t length, char* out, size_t size) {
  const char* value;
  size_t valueLength;
  // >= size leaves room for the terminator, and an empty date is rejected.
  if (!FieldValue(text, length, "Date: ", &value, &valueLength) || valueLength == 0 || valueLength >= size)
    return false;
  for (size_t i = 0; i < valueLength; i++)
    if (value[i] < 0x20 || value[i] > 0x7E) return false;
  memcpy(out, value, valueLength);
  out[valueLength] = 0;
  return true;
}

int ParseDumpRecord(const char* text, size_t length, RecordFields* out, const char** missing) {
  // Fields not reached after a failure stay zeroed.
  memset(out, 0, sizeof *out);
  *missing = !DateField(text, length, out->date, sizeof out->date)            ? "Date"
             : !SizeField(text, length, &out->sizeBytes)                       ? "Size"
             : !HexField(text, length, "CRC32: ", 8, out->sums.crc32)          ? "CRC32"
             : !HexField(text, length, "MD5: ", 32, out->sums.md5)             ? "MD5"
             : !HexField(text, length, "SHA-1: ", 40, out->sums.sha1)          ? "SHA-1"
                                                                               : nullptr;
  return *missing == nullptr;
}

void RecordChanges(const RecordFields& record, uint64_t sizeBytes, const ChecksumTexts& sums, char* changed,
                          size_t size) {
  const struct {
    const char* name;
    bool changed;
  } fields[] = {
      {"size", record.sizeBytes != sizeBytes},
      {"CRC32", strcmp(record.sums.crc32, sums.crc32) != 0},
      {"MD5", strcmp(record.sums.md5, sums.md5) != 0},
      {"SHA-1", strcmp(record.sums.sha1, sums.sha1) != 0},
  };
  changed[0] = 0;
  for (const auto& field : fields)
    if (field.changed) AppendFormat(changed, size, "%s%s", changed[0] ? ", " : "", field.name);
}

int FormatRecordComparison(const RecordFields& record, uint64_t sizeBytes, const ChecksumTexts& sums, char* line,
                           size_t size) {
  char changed[64];
  RecordChanges(record, sizeBytes, sums, changed, sizeof changed);
  if (changed[0])
    snprintf(line, size, "Record: differs from the dump of %s: %s changed since", record.date, changed);
  else
    snprintf(line, size, "Record: matches the dump of %s", record.date);
  // 1 means at least one field differs from what was recorded.
  return changed[0] != 0;
}

int FormatRecordBrief(const RecordFields& record, uint64_t sizeBytes, const ChecksumTexts& sums, char* text,
                      size_t size) {
  char changed[64];
  RecordChanges(record, sizeBytes, sums, changed, sizeof changed);
  // Only the part of the date before its first space is shown, or all of it when it has no space.
  const char* space = strchr(record.date, ' ');
  int day = space ? (int)(space - record.date) : (int)strlen(record.date);
  if (changed[0])
    snprintf(text, size, "changed since its dump of %.*s (%s)", day, record.date, changed);
  else
    snprintf(text, size, "matches its dump of %.*s", day, record.date);
  return changed[0] != 0;
}
