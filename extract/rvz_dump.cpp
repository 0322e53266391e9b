// A dump saved as RVZ: the conversion at its end, and what it leaves when the RVZ cannot be made.
#include "rvz_dump.h"

#include <stdio.h>
#include <string.h>

#include "../platform/files.h"
#include "extract.h"

// "writing the RVZ: No space left on device"
static std::string WhyItFailed(const ConvertResult& result) {
  std::string why = ImageErrorText(result.error);
  if (!why.empty() && why.back() == '.') why.pop_back();  // it goes inside the box's sentence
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
  // and any tool take for what it is, unless a file of that name is there (it is the user's).
  char iso[PATH_BYTES];
  if (IsoBesidePath(target, iso, sizeof iso) && !PathExists(iso) && MoveIntoPlace(rawPath, iso))
    snprintf(outcome->keptPath, sizeof outcome->keptPath, "%s", iso);
  else
    snprintf(outcome->keptPath, sizeof outcome->keptPath, "%s", rawPath);
}
