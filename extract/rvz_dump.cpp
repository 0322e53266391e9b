// A dump saved as RVZ: its file names, its room, and the conversion at its end.
#include "rvz_dump.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "../platform/files.h"
#include "extract.h"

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
  const char* slash = LastSeparator(target);
  const char* dot = strrchr(target, '.');
  size_t stem = dot && (!slash || dot > slash) ? (size_t)(dot - target) : strlen(target);
  int n = snprintf(out, size, "%.*s.iso", (int)stem, target);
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

// "writing the RVZ: No space left on device"
static std::string WhyItFailed(const ConvertResult& result) {
  std::string why;
  if (result.error.problem == IMAGE_SYSTEM_ERROR) {
    char text[512];
    PathToUtf8(SystemErrorText(result.error.error).c_str(), text, sizeof text);
    why = text;
  } else if (result.error.problem == IMAGE_NO_MEMORY) {
    why = "not enough memory";
  } else {
    why = result.error.text;
  }
  if (result.failedStep.empty()) return why;
  return why.empty() ? result.failedStep : result.failedStep + ": " + why;
}

void SaveRawImageAsRvz(const char* rawPath, const char* target, const DiscChecksums* sums, RvzOutcome* outcome) {
  ConvertRequest request;
  request.inPath = rawPath;
  request.outPath = target;
  request.outFormat = FORMAT_RVZ;
  request.settings = DumpRvzSettings();
  request.expected = sums;
  request.stop = &g_stopRequested;
  request.reportProgress = false;  // the transfer's figures stay; a line says what is going on
  ConvertResult result;
  outcome->end = ConvertImage(request, &result);
  if (outcome->end == CONVERT_DONE) {
    outcome->fileBytes = result.outBytes;
    RemoveFile(rawPath);  // the RVZ holds the disc now, read back and compared
    return;
  }
  if (outcome->end == CONVERT_FAILED) outcome->why = WhyItFailed(result);
  // The raw image holds the whole disc: it becomes the ISO beside the target, under a name a user
  // and any tool take for what it is.
  char iso[PATH_BYTES];
  if (IsoBesidePath(target, iso, sizeof iso) && MoveIntoPlace(rawPath, iso))
    snprintf(outcome->keptPath, sizeof outcome->keptPath, "%s", iso);
  else
    snprintf(outcome->keptPath, sizeof outcome->keptPath, "%s", rawPath);
}
