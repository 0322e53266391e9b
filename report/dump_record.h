// The dump record: a small text file beside a finished image (or where the user chose, for a disc
// checked without saving it) that says what was dumped, when,
// how, and what its checksums and the Redump check say. Written by the extraction, read back by
// the verification (record_check.h). Worker thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "../verify/checksums.h"

struct DumpRecord {
  const char* imagePath;     // null: the disc was checked without saving an image
  const char* method;        // the method's label
  const char* disc;          // the identity line (UTF-8), or a note that the disc was not recognised
  uint64_t sizeBytes;
  const ChecksumTexts* sums;
  uint64_t elapsedMs;
  uint32_t resends;
  const char* redump;        // the verdict line (UTF-8)
  const char* recordPath = nullptr;  // where the record goes; null: beside the image
  // A dump asked for as RVZ: what the image is ("RVZ (Zstandard level 5, 128 KiB chunks)", or "ISO"
  // when it was kept as one) and the file's own size; null for a dump to an ISO, whose record
  // says nothing of either. `sizeBytes` stays the disc's size in both.
  const char* format = nullptr;
  uint64_t fileBytes = 0;
  const char* note = nullptr;  // a line of its own (UTF-8): why the image is not the one asked for
};

// The length of an image's path without its file name's extension: what its record's name starts
// with, and the ISO's that a dump to RVZ may leave beside it, so that both share the record.
size_t ImageStemLength(const char* imagePath);
// "<image path without extension>-dumpinfo.txt"; 0 when it does not fit.
int DumpRecordPath(const char* imagePath, char* out, size_t size);
// Whether the system takes the record's paths (its temporary name included) for this image.
int DumpRecordFits(const char* imagePath);
// The same for a record at a path of its own.
int RecordPathFits(const char* recordPath);
// Removes the record that belongs to the image at `imagePath`, if there is one: it described
// an image that is about to be replaced.
void RemoveDumpRecord(const char* imagePath);
// Writes the record under a temporary name, forces it to the disk and renames it into place, so
// no half-written record ever exists. 1 on success; on failure nothing is left behind.
int WriteDumpRecord(const DumpRecord& record);
// The record's text (UTF-8, CRLF line ends) for the local time `now`; exposed for the tests.
void FormatDumpRecord(const DumpRecord& record, const char* now, char* out, size_t size);
