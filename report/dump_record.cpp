// The dump record beside a finished image.
#include "dump_record.h"

#include <stdio.h>
#include <string.h>

#include "../platform/clock.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "progress_figures.h"
#include "version.h"

// A dot counts only after the last separator, so a dot in a folder name is not taken for an
// extension. For "C:\d.v2\disc" the whole length is kept; for "C:\d\game.iso" it stops before
// ".iso".
size_t ImageStemLength(const char* imagePath) {
  const char* slash = LastSeparator(imagePath);
  const char* dot = strrchr(imagePath, '.');
  return dot && (!slash || dot > slash) ? (size_t)(dot - imagePath) : strlen(imagePath);
}

int DumpRecordPath(const char* imagePath, char* out, size_t size) {
  // %.* prints only the stem: "D:\g.iso" gives "D:\g-dumpinfo.txt". snprintf returns the length it
  // needed, so n >= size means the name was cut.
  int n = snprintf(out, size, "%.*s-dumpinfo.txt", (int)ImageStemLength(imagePath), imagePath);
  return n > 0 && (size_t)n < size;
}

// The name the record is written under before it is renamed into place.
static int TemporaryPath(const char* recordPath, char* out, size_t size) {
  int n = snprintf(out, size, "%s.part", recordPath);
  return n > 0 && (size_t)n < size;
}

int RecordPathFits(const char* recordPath) {
  char temporary[PATH_BYTES + 32];
  // Only the ".part" name is checked: it is the longer of the two names a write uses, so if it
  // fits, the final name does too.
  return TemporaryPath(recordPath, temporary, sizeof temporary) && PathFitsSystem(temporary);
}

int DumpRecordFits(const char* imagePath) {
  char path[PATH_BYTES + 16];
  return DumpRecordPath(imagePath, path, sizeof path) && RecordPathFits(path);
}

void RemoveDumpRecord(const char* imagePath) {
  char path[PATH_BYTES + 16];
  // Nothing is removed when the record's name cannot be built; whether RemoveFile succeeds is not
  // checked.
  if (DumpRecordPath(imagePath, path, sizeof path)) RemoveFile(path);
}

void FormatDumpRecord(const DumpRecord& r, const char* now, char* out, size_t size) {
  if (size == 0) return;
  // AppendFormat appends to whatever string is already there, so the buffer must start empty.
  out[0] = 0;
  char image[PATH_BYTES] = "none (checked without saving)";
  if (r.imagePath) {
    const char* slash = LastSeparator(r.imagePath);
    // Only the file name after the last separator goes into the record, not its folders.
    PathToUtf8(slash ? slash + 1 : r.imagePath, image, sizeof image);  // UTF-8, like the rest of the record
  }
  char elapsed[64], speed[64];
  FormatElapsed(elapsed, sizeof elapsed, r.elapsedMs);
  FormatAverageSpeed(speed, sizeof speed, r.sizeBytes, r.elapsedMs);
  AppendFormat(out, size, "%s %s\r\n", KAVREL_NAME_TEXT, KAVREL_VERSION_TEXT);
  AppendFormat(out, size, "Date: %s\r\n", now);
  AppendFormat(out, size, "Method: %s\r\n", r.method);
  AppendFormat(out, size, "%s\r\n", r.disc);
  AppendFormat(out, size, "Image: %s\r\n", image);
  // The note line appears only when set, between the image and its size.
  if (r.note) AppendFormat(out, size, "%s\r\n", r.note);
  AppendFormat(out, size, "Size: %llu bytes\r\n", (unsigned long long)r.sizeBytes);
  if (r.format) {
    AppendFormat(out, size, "Format: %s\r\n", r.format);
    AppendFormat(out, size, "File size: %llu bytes\r\n", (unsigned long long)r.fileBytes);
  }
  // `sums` is dereferenced unconditionally, so a record is only formatted when checksums exist.
  AppendFormat(out, size, "CRC32: %s\r\nMD5: %s\r\nSHA-1: %s\r\n", r.sums->crc32, r.sums->md5, r.sums->sha1);
  AppendFormat(out, size, "Extraction time: %s\r\n", elapsed);
  // A zero elapsed time leaves the speed empty, and "-" is written in its place.
  AppendFormat(out, size, "Average speed: %s\r\n", speed[0] ? speed : "-");
  AppendFormat(out, size, "Resends: %u\r\n", (unsigned)r.resends);
  AppendFormat(out, size, "%s\r\n", r.redump);
}

int WriteDumpRecord(const DumpRecord& record) {
  char path[PATH_BYTES + 16], temporary[PATH_BYTES + 32], now[64], text[4096];
  if (record.recordPath)
    snprintf(path, sizeof path, "%s", record.recordPath);
  else if (!DumpRecordPath(record.imagePath, path, sizeof path))
    return 0;
  if (!TemporaryPath(path, temporary, sizeof temporary)) return 0;
  LocalTimeText(now, sizeof now);
  FormatDumpRecord(record, now, text, sizeof text);

  FILE* f = CreateOutputFile(temporary);
  if (!f) return 0;
  size_t length = strlen(text);
  int written = fwrite(text, 1, length, f) == length;
  // ForceToDisk is only tried when every byte was written; fclose still runs on every path so the
  // stream is never left open.
  int onDisk = written && ForceToDisk(f);
  int closed = fclose(f) == 0;
  // The rename happens only after the data is on the device and the file closed. Any failure
  // removes the temporary file and leaves whatever stood at `path` as it was.
  if (!(onDisk && closed) || !MoveIntoPlace(temporary, path)) {
    RemoveFile(temporary);
    return 0;
  }
  return 1;
}
