// kavrel verify: checks image files as Verify Image… does for a selection, one line each and a
// summary line, or one JSON object per image (JSON Lines) for programs. Writes nothing.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../image_verify/image_verify.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "command_support.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"
#include "verify_json.h"

static VerifyJob g_job;

static bool IsDumpRecord(const std::string& name) { return EndsIn(name, "-dumpinfo.txt"); }

// Files found, dump records left out, in the system's name order ("Disc 2" before "Disc 10").
static std::vector<std::string> ImagesAmong(std::vector<std::string> paths) {
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [](const std::string& path) {
                               const char* slash = LastSeparator(path.c_str());
                               return IsDumpRecord(slash ? slash + 1 : path);
                             }),
              paths.end());
  SortInNameOrder(&paths);
  return paths;
}

// A PATH as the files it names: a file, every file of a folder (not its subfolders), or a
// wildcard's matches. Empty when it names none of these.
static std::vector<std::string> Expand(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return ImagesAmong(FilesMatchingPattern(path.c_str()));
  if (!PathExists(path.c_str())) return {};
  if (!IsFolder(path.c_str())) return {path};
  std::string folder = path;
  if (folder.back() != '/' && folder.back() != kPathSeparator && folder.back() != ':') folder += kPathSeparator;
  std::vector<std::string> paths;
  for (const std::string& name : FileNamesIn(folder.c_str())) paths.push_back(folder + name);
  return ImagesAmong(std::move(paths));
}

static bool g_json;

// Each image as the worker finishes it: its JSON line. A standard output gone stops the job.
static void ImageDone(const ImageReport& image) {
  if (g_json && !PrintResult(ImageJson(image).c_str())) g_cancelWork.store(1);
}

int RunVerify(const CommandLine& line) {
  std::vector<std::string> paths;
  for (const std::string& given : line.paths) {
    std::vector<std::string> found = Expand(given);
    if (found.empty() && (given.find_first_of("*?") != std::string::npos || !PathExists(given.c_str())))
      return WrongCommandLine("no file, folder or match: " + given, "verify");
    paths.insert(paths.end(), found.begin(), found.end());
  }
  InstallConsoleStopHandler();
  g_json = line.json;
  StartConsoleJob(false, !line.json);
  g_job = VerifyJob{};
  g_job.paths = std::move(paths);
  g_job.oneLineEach = true;
  g_job.imageDone = ImageDone;
  RunWorker(VerifyImageThread, &g_job);  // an empty folder gets its summary line too
  if (ResultsGone()) return 1;  // quietly: nobody reads any more
  if (StopWasRequested()) PrintError("Stopped");
  if (g_job.failed || g_job.stopped) return 1;
  const ImageTally& t = g_job.tally;
  return t.count[OUTCOME_BAD_DUMP] + t.count[OUTCOME_CHANGED] + t.count[OUTCOME_UNREADABLE] + t.count[OUTCOME_DAMAGED] > 0
             ? 1
             : 0;
}
