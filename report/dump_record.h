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
};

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
