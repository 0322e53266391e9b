// The files of a dump saved as RVZ, and their room.
#include "rvz_target.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "../platform/paths.h"
#include "../report/dump_record.h"

static const char kRvzExtension[] = ".rvz";
static const char kPartialSuffix[] = ".part.iso";

bool NamesRvzImage(const char* path) {
  const size_t length = strlen(path), extension = sizeof kRvzExtension - 1;
  if (length <= extension) return false;
  for (size_t i = 0; i < extension; i++)
    if (tolower((unsigned char)path[length - extension + i]) != kRvzExtension[i]) return false;
  const char* slash = LastSeparator(path);
  return !slash || slash < path + length - extension - 1;  // a name before the extension
}

int PartialImagePath(const char* target, char* out, size_t size) {
  int n = snprintf(out, size, "%s%s", target, kPartialSuffix);
  return n > 0 && (size_t)n < size;
}

int IsoBesidePath(const char* target, char* out, size_t size) {
  int n = snprintf(out, size, "%.*s.iso", (int)ImageStemLength(target), target);
  return n > 0 && (size_t)n < size;
}

RvzSettings DumpRvzSettings() { return RvzSettings(); }

uint64_t LargestRvzBytes(uint64_t discBytes) {
  // A group that does not shrink is stored as it is; the head, the disc struct and a table entry
  // per group take far less than this margin.
  return discBytes + discBytes / 64 + (1u << 20);
}

void FormatText(char* out, size_t size, ImageFormat format, const RvzSettings& settings) {
  if (format != FORMAT_RVZ)
    snprintf(out, size, "ISO");
  else if (settings.level > 0)
    snprintf(out, size, "RVZ (Zstandard level %d, %u KiB chunks)", settings.level, settings.chunkBytes / 1024);
  else
    snprintf(out, size, "RVZ (no compression, %u KiB chunks)", settings.chunkBytes / 1024);
}
