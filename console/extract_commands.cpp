// kavrel dump and kavrel check: connect to the adapter as USB > Connect does, then extract the disc
// into IMAGE as "Extract DVD" does, or check it without saving it as "Check Disc Without Saving…"
// does, with or without a record.
#include <stdio.h>

#include "../adapter/adapter.h"
#include "../extract/extract.h"
#include "../front_end/front_end.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "command_support.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"

// How long the ending program waits for a close that a transfer in flight deferred.
static const uint32_t kAdapterCloseWaitMs = 2500;

static ExtractJob g_job;

// Whether a file is there that holds anything. An empty one (the image of a dump that got no reply
// from the console) has nothing to lose.
static bool HoldsSomething(const char* path) {
  uint64_t size = 0;
  return PathExists(path) && (!FileSizeAt(path, &size) || size > 0);
}

// The file the job writes (the image, or the record of a check), refused as a wrong command line
// when it names a folder, or a file with something in it without --overwrite. Its full path, as the
// save dialog would give it, goes into the job.
static int TakeOutputPath(const std::string& path, const CommandLine& line, const char* what) {
  const std::string command = line.command == COMMAND_DUMP ? "dump" : "check";
  if (IsFolder(path.c_str())) return WrongCommandLine(std::string(what) + " names a folder: " + path, command);
  if (HoldsSomething(path.c_str()) && !line.overwrite)
    return WrongCommandLine(std::string(what) + " exists: " + path + " (--overwrite replaces it)", command);
  if (!FullPath(path.c_str(), g_job.path, sizeof g_job.path)) snprintf(g_job.path, sizeof g_job.path, "%s", path.c_str());
  return 0;
}

static int RunExtraction(const CommandLine& line) {
  InstallConsoleStopHandler();
  StartConsoleJob(line.yes, true);
  if (!OpenAdapter()) return 1;  // its box said why
  g_connected.store(1);
  if (StopWasRequested()) {
    PrintError("DVD Stopped: DVD Extract operation stopped");
  } else {
    RunWorker(ExtractThread, &g_job);
    // A stop at the Wrong Disc question is the answer No: the job ends as failed, but the user
    // asked for the stop, and reads that the job was stopped.
    if (StopWasRequested() && ConsoleJobEnd() == END_FAILED) PrintError("Stopped");
  }
  CloseAdapter();
  WaitForAdapterClosed(kAdapterCloseWaitMs);
  return ConsoleJobEnd() == END_FINISHED ? 0 : 1;
}

int RunDump(const CommandLine& line) {
  g_job = ExtractJob{};
  g_job.method = line.method;
  if (int wrong = TakeOutputPath(line.paths[0], line, "IMAGE")) return wrong;
  return RunExtraction(line);
}

int RunCheck(const CommandLine& line) {
  g_job = ExtractJob{};
  g_job.method = line.method;
  g_job.checkOnly = true;
  if (!line.record.empty())
    if (int wrong = TakeOutputPath(line.record, line, "--record")) return wrong;
  return RunExtraction(line);
}
