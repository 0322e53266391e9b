// Verify Image: checks image files on disk against their dump records and Redump's DATs.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "../image_format/disc_image.h"
#include "../verify/checksums.h"
#include "../verify/redump_dat.h"
#include "collection_summary.h"

// What a record beside an image says of it.
enum RecordVerdict { RECORD_NOT_COMPARED = 0, RECORD_MATCHES, RECORD_CHANGED };

// One image of several, as a program reads it: what its line in the log says, in fields.
struct ImageReport {
  const char* path;         // as handed to the worker (the system's code page: UTF-8 here)
  ImageOutcome outcome;
  uint64_t sizeBytes;       // the file's own
  bool opened;              // read as a disc image: `format` is set, and `discBytes` once its head was read
  ImageFormat format;
  uint64_t discBytes;       // the disc's size: an .iso's own, or what an RVZ holds
  bool hashed;              // `sums`, `dat` and the record's fields are set
  ChecksumTexts sums;       // lower-case hex
  DatResult dat;            // the DATs' verdict; its gameName names the game when a DAT lists the disc
  RecordVerdict record;
  char recordDay[16];       // "2026-12-01", when there is a record
  char recordChanged[64];   // "size, CRC32, MD5, SHA-1": what changed since, when it did
  char error[600];          // why it could not be read, or what is damaged where (UTF-8), when it could not
};

// What a verification is asked to do, and how it went. Filled by whoever starts the worker; the
// results are the worker's until it has ended.
struct VerifyJob {
  std::vector<std::string> paths;  // full paths, in the order they are verified
  bool oneLineEach;  // each image in one log line and a summary line, even a single one
  bool heading;      // "Verifying N images in <folder of the first>" above them (one folder chosen)
  void (*imageDone)(const ImageReport& image);  // each image's line, also as fields; may be null
  // Results.
  ImageTally tally;
  bool stopped;
  bool failed;  // a box said why
};

// Body of the verification worker; the argument is the VerifyJob, which must outlive the thread.
// Clears g_workerActive as its last act.
void VerifyImageThread(void* job);
