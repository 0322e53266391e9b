// The conversion worker: one thread per conversion. It looks at the input first (its format, its
// size and the disc it holds, for the log and for what may be converted), then hands the whole
// conversion to ConvertImage, whose progress runs over the conversion and the read back. It talks
// to the front end as the verification does: log lines, progress, a box for a failure, the end.
// Everything ConvertImage takes it lets go of itself; the worker holds only its first look at the
// input, closed before the conversion starts.
#include "convert_worker.h"

#include <stdio.h>

#include "../front_end/front_end.h"
#include "../platform/clock.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "../platform/wake_lock.h"
#include "../report/dump_lines.h"
#include "../report/progress_figures.h"
#include "../verify/disc_header.h"

static const char kCaption[] = "Convert Error";

static std::string FileNameUtf8(const std::string& path) {
  const char* slash = LastSeparator(path.c_str());
  char name[PATH_BYTES];
  PathToUtf8(slash ? slash + 1 : path.c_str(), name, sizeof name);
  return name;
}

// Below the log's last line: the window's list keeps the lines it is given at their places (its
// appending message would sort them). Worker thread; one conversion at a time.
static int g_logEnd;

static void Log(const std::string& utf8) { g_logEnd += LogLine(g_logEnd, utf8.c_str()); }

// Why a step failed, as a sentence.
static std::string Why(const ImageError& error) {
  std::string why = ImageErrorText(error);
  if (!why.empty() && why.back() != '.') why += '.';
  return why;
}

// The box of a failure: what was not done, then the step ("reading the input") and why. The log
// stays.
static void Fail(const ConvertJob& job, const std::string& step, const ImageError& error) {
  std::string said = step.empty() ? "" : step + ": ";
  if (!said.empty() && said[0] >= 'a' && said[0] <= 'z') said[0] = (char)(said[0] - 'a' + 'A');
  std::string text = "Couldn't convert " + job.inPath + " to " + job.outPath + ": nothing was written.\n";
  ReportEnd(END_FAILED);
  ShowBox((text + said + Why(error)).c_str(), kCaption, BOX_ICON_ERROR);
}

// A refusal before anything is read further: a box that says why.
static void Refuse(const std::string& text) {
  ReportEnd(END_FAILED);
  ShowBox(text.c_str(), kCaption, BOX_ICON_ERROR);
}

// "RVZ · Zstandard level 5 · 128 KiB chunks", "RVZ · no compression · 2 MiB chunks", "ISO".
static std::string FormatText(ImageFormat format, const RvzSettings& settings) {
  if (format != FORMAT_RVZ) return "ISO";
  char text[128];
  uint32_t kib = settings.chunkBytes / 1024;
  char chunk[32];
  if (kib >= 1024)
    snprintf(chunk, sizeof chunk, "%u MiB", (unsigned)(kib / 1024));
  else
    snprintf(chunk, sizeof chunk, "%u KiB", (unsigned)kib);
  if (settings.level > 0)
    snprintf(text, sizeof text, "RVZ \xC2\xB7 Zstandard level %d \xC2\xB7 %s chunks", settings.level, chunk);
  else
    snprintf(text, sizeof text, "RVZ \xC2\xB7 no compression \xC2\xB7 %s chunks", chunk);
  return text;
}

// The input's first look: its format and sizes, and the disc its first bytes name. 0 after a box.
static int LookAtInput(const ConvertJob& job, ImageInfo* info, DiscIdentity* disc) {
  ImageError error;
  DiscImage* image = OpenDiscImage(job.inPath.c_str(), false, info, &error);
  if (!image) {
    Fail(job, "reading the input", error);
    return 0;
  }
  uint8_t first[DISC_HEADER_BYTES];
  uint32_t got = 0;
  int read = ReadDiscImage(image, first, sizeof first, &got, &error);
  CloseDiscImage(image);
  if (!read) {
    Fail(job, "reading the input", error);
    return 0;
  }
  if (!ReadDiscIdentity(first, got, disc)) *disc = DiscIdentity{};
  char line[PATH_BYTES + 200];
  FormatImageFileText(FileNameUtf8(job.inPath).c_str(), info->format == FORMAT_RVZ, info->fileBytes,
                      info->discBytes, line, sizeof line);
  Log(std::string("Input: ") + line);
  FormatDiscLine(*disc, line, sizeof line);
  Log(line);
  if (disc->kind == DISC_UNKNOWN) {
    Refuse(job.inPath + " holds no GameCube or Wii disc (no disc header): there is nothing to convert.");
    return 0;
  }
  if (disc->kind == DISC_WII && job.outFormat == FORMAT_RVZ) {
    Refuse(job.inPath + " holds a Wii disc. This version writes only GameCube discs as RVZ; a Wii disc stays .iso.");
    return 0;
  }
  return 1;
}

// What was converted: the output's size against the disc's, its checksums as read back, the end.
static void LogResult(const ConvertJob& job, const ConvertResult& result, uint64_t elapsedMs) {
  char line[256];
  const uint64_t discBytes = result.input.discBytes;
  if (job.outFormat == FORMAT_RVZ)
    snprintf(line, sizeof line, "Output size: %llu bytes \xC2\xB7 %.1f%% of the ISO's %llu bytes",
             (unsigned long long)result.outBytes, discBytes ? 100.0 * (double)result.outBytes / (double)discBytes : 0.0,
             (unsigned long long)discBytes);
  else
    snprintf(line, sizeof line, "Output size: %llu bytes (the whole disc)", (unsigned long long)result.outBytes);
  Log(line);
  ChecksumTexts sums;
  FormatChecksums(result.sums, &sums);
  Log(std::string("CRC32: ") + sums.crc32);
  Log(std::string("MD5: ") + sums.md5);
  Log(std::string("SHA-1: ") + sums.sha1);
  Log("Read back: matches");
  char elapsed[64];
  FormatElapsed(elapsed, sizeof elapsed, elapsedMs);
  Log(std::string("Finished converting in ") + elapsed);
}

static void Convert(ConvertJob* job) {
  ClearLog();
  g_logEnd = 0;
  const uint64_t began = MonotonicMs();
  ImageInfo info;
  DiscIdentity disc;
  if (!LookAtInput(*job, &info, &disc)) return;
  Log("Output: " + FileNameUtf8(job->outPath) + " \xC2\xB7 " + FormatText(job->outFormat, job->settings));
  ReportBegin(2 * info.discBytes);
  ConvertRequest request;
  request.inPath = job->inPath.c_str();
  request.outPath = job->outPath.c_str();
  request.outFormat = job->outFormat;
  request.settings = job->settings;
  request.stop = &g_cancelWork;
  ConvertResult result;
  ConvertEnd end = ConvertImage(request, &result);
  if (end == CONVERT_STOPPED) {
    Log("Conversion stopped: " + FileNameUtf8(job->outPath) + " was not written");
    job->stopped = true;
    ReportEnd(END_STOPPED);
  } else if (end == CONVERT_FAILED) {
    Fail(*job, result.failedStep, result.error);
  } else {
    LogResult(*job, result, MonotonicMs() - began);
    job->done = true;
    ReportEnd(END_FINISHED);
  }
}

ImageFormat ConvertedFormatOf(const char* path) {
  ImageInfo info;
  ImageError error;
  DiscImage* image = OpenDiscImage(path, false, &info, &error);
  CloseDiscImage(image);
  if (!image) return error.problem == IMAGE_DAMAGED || error.problem == IMAGE_UNSUPPORTED ? FORMAT_ISO : FORMAT_RVZ;
  return info.format == FORMAT_RVZ ? FORMAT_ISO : FORMAT_RVZ;
}

void ConvertThread(void* param) {
  ConvertJob* job = static_cast<ConvertJob*>(param);
  KeepSystemAwake("converting a disc image");
  Convert(job);
  LetSystemSleep();
  g_workerActive.store(0);
}
