// File > Convert Image… and kavrel convert: the conversion worker, which converts one image file to
// the other format (ConvertImage) and tells the user how it went.
#pragma once
#include <string>

#include "image_convert.h"

// What a conversion is asked to do, and how it went. Filled by whoever starts the worker; the
// results are the worker's until it has ended.
struct ConvertJob {
  std::string inPath;
  std::string outPath;  // replaced when it exists: whoever starts the worker asked first
  ImageFormat outFormat = FORMAT_RVZ;
  RvzSettings settings;
  // Results.
  bool done = false;
  bool stopped = false;
};

// What a conversion of the file at `path` writes: an ISO for an RVZ (one whose head is damaged
// too), an RVZ for anything else. By the file's content; any thread.
ImageFormat ConvertedFormatOf(const char* path);

// Body of the conversion worker; the argument is the ConvertJob, which must outlive the thread.
// Its log lines name the input and its disc, then the sizes, the checksums read back and the end;
// a failure is a box. "Stop Extract" or Ctrl+C sets g_cancelWork, which it tests between reads.
// Clears g_workerActive as its last act.
void ConvertThread(void* job);
