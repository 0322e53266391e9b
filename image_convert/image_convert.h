// Converting an image file to the other format: a raw image (.iso) to an RVZ, or an RVZ to a raw
// image. What it writes is never seen half-done: it goes into a temporary file beside the target
// (the target's name with ".part"), is forced to the disk, read back and its CRC32, MD5 and SHA-1
// compared with the disc's, and only then renamed into place, replacing any file of that name.
// A stop or a failure removes the temporary file; the input is never changed.
//
// Used by the conversion worker (kavrel convert, File > Convert Image…) and by the extraction,
// which saves a dump as RVZ by converting the raw image it received. Threads: the caller's; the
// hashing and the writer run threads of their own.
#pragma once
#include <stdint.h>

#include <atomic>
#include <string>

#include "../image_format/disc_image.h"
#include "../image_format/rvz_writer.h"
#include "../verify/checksums.h"

struct ConvertRequest {
  const char* inPath = nullptr;
  const char* outPath = nullptr;  // the target; its temporary file is outPath + ".part"
  ImageFormat outFormat = FORMAT_RVZ;
  RvzSettings settings;
  // The disc's checksums when the caller knows them already (an extraction hashed the stream):
  // the input is then not hashed again, and what is read back must match these. Null: the input
  // is hashed while it is read.
  const DiscChecksums* expected = nullptr;
  // Set by another thread to stop; tested between reads.
  const std::atomic<int>* stop = nullptr;
  // Progress over 2 * the disc's bytes (the conversion, then the read back), through
  // ReportProgress, when set.
  bool reportProgress = true;
};

enum ConvertEnd { CONVERT_DONE = 0, CONVERT_STOPPED, CONVERT_FAILED };

struct ConvertResult {
  ImageInfo input = {};      // what the input holds
  uint64_t outBytes = 0;     // the target's size once in place
  DiscChecksums sums = {};   // the disc's, as read back from the target
  ImageError error;          // why it failed (CONVERT_FAILED)
  std::string failedStep;    // "reading the input", "writing the RVZ", "reading back", …
};

ConvertEnd ConvertImage(const ConvertRequest& request, ConvertResult* result);
