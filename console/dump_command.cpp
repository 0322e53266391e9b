// kavrel dump: connects to the adapter as USB > Connect does and extracts the disc into IMAGE, as
// "Extract DVD" does, with the record beside it.
#include <windows.h>
#include <stdio.h>

#include "../adapter/adapter.h"
#include "../extract/extract.h"
#include "../front_end/front_end.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"

// How long the ending program waits for a close that a transfer in flight deferred.
static const DWORD kAdapterCloseWaitMs = 2500;

static ExtractJob g_job;

int RunDump(const CommandLine& line) {
  const std::string& image = line.paths[0];
  const DWORD attributes = GetFileAttributesA(image.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return WrongCommandLine("IMAGE names a folder: " + image, "dump");
  if (attributes != INVALID_FILE_ATTRIBUTES && !line.overwrite)
    return WrongCommandLine("IMAGE exists: " + image + " (--overwrite replaces it)", "dump");
  // The worker checks the full path as the save dialog would give it.
  char full[PATH_BYTES];
  DWORD n = GetFullPathNameA(image.c_str(), sizeof full, full, NULL);
  if (n == 0 || n >= sizeof full) snprintf(full, sizeof full, "%s", image.c_str());

  InstallStopHandler();
  StartConsoleJob(line.yes, true);
  if (!OpenAdapter()) return 1;  // its box said why
  g_connected.store(1);
  if (StopWasRequested()) {
    PrintError("DVD Stopped: DVD Extract operation stopped");
  } else {
    g_job.method = line.method;
    snprintf(g_job.imagePath, sizeof g_job.imagePath, "%s", full);
    RunWorker(ExtractThread, &g_job);
    // A stop during the handshake silences the console, so the worker ends as a command that got
    // no reply (its box is printed); and at the Wrong Disc question it is the answer No. Either
    // way the user asked for the stop, and reads that the job was stopped.
    if (StopWasRequested() && ConsoleJobEnd() == END_FAILED) PrintError("Stopped");
  }
  CloseAdapter();
  WaitForAdapterClosed(kAdapterCloseWaitMs);
  return ConsoleJobEnd() == END_FINISHED ? 0 : 1;
}
