// kavrel convert: one image file converted as File > Convert Image… converts it, an ISO to an RVZ or
// an RVZ to an ISO by OUT's name, its log's lines on standard output.
#include <stdio.h>

#include <string>

#include "../front_end/front_end.h"
#include "../image_convert/convert_worker.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "command_support.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"

static ConvertJob g_job;

// IN and OUT as files: IN there, OUT new (or --overwrite) and not IN. 0, or the wrong command
// line's exit code.
static int CheckPaths(const CommandLine& line) {
  const std::string& in = line.paths[0];
  const std::string& out = line.paths[1];
  if (IsFolder(in.c_str())) return WrongCommandLine("IN names a folder: " + in, "convert");
  if (!PathExists(in.c_str())) return WrongCommandLine("IN does not exist: " + in, "convert");
  if (IsFolder(out.c_str())) return WrongCommandLine("OUT names a folder: " + out, "convert");
  char fullIn[PATH_BYTES], fullOut[PATH_BYTES];
  if (!FullPath(in.c_str(), fullIn, sizeof fullIn)) snprintf(fullIn, sizeof fullIn, "%s", in.c_str());
  if (!FullPath(out.c_str(), fullOut, sizeof fullOut)) snprintf(fullOut, sizeof fullOut, "%s", out.c_str());
  if (SameFileName(fullIn, fullOut)) return WrongCommandLine("OUT is IN: " + out + " (IN is never replaced)", "convert");
  if (PathExists(out.c_str()) && !line.overwrite)
    return WrongCommandLine("OUT exists: " + out + " (--overwrite replaces it)", "convert");
  g_job.inPath = fullIn;
  g_job.outPath = fullOut;
  return 0;
}

int RunConvert(const CommandLine& line) {
  g_job = ConvertJob{};
  if (int wrong = CheckPaths(line)) return wrong;
  g_job.outFormat = EndsIn(line.paths[1], ".rvz") ? FORMAT_RVZ : FORMAT_ISO;
  if (line.level >= 0) g_job.settings.level = line.level;
  if (line.chunkBytes) g_job.settings.chunkBytes = line.chunkBytes;
  InstallConsoleStopHandler();
  StartConsoleJob(false, true);
  RunWorker(ConvertThread, &g_job);
  if (StopWasRequested()) PrintError("Stopped");
  return g_job.done ? 0 : 1;
}
