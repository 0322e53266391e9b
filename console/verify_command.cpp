// kavrel verify: checks image files as Verify Image… does for a selection, one line each and a
// summary line, or one JSON object per image (JSON Lines) for programs. Writes nothing.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../image_verify/image_verify.h"
#include "../verify/ansi_path.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"
#include "verify_json.h"

static VerifyJob g_job;

static bool IsDumpRecord(const std::string& name) {
  static const char kSuffix[] = "-dumpinfo.txt";
  const size_t n = sizeof kSuffix - 1;
  return name.size() >= n && _stricmp(name.c_str() + name.size() - n, kSuffix) == 0;
}

// The files a folder's pattern finds, dump records and folders left out, in Explorer's name order
// ("Disc 2" before "Disc 10"), each as `prefix` + its name.
static std::vector<std::string> FilesMatching(const std::string& pattern, const std::string& prefix) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || IsDumpRecord(found.cFileName)) continue;
      paths.push_back(prefix + found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  SortInExplorerOrder(&paths);
  return paths;
}

// A PATH as the files it names: a file, every file of a folder, or a wildcard's matches. Empty
// when it names none of these.
static std::vector<std::string> Expand(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) {
    const size_t slash = path.find_last_of("\\/:");
    return FilesMatching(path, slash == std::string::npos ? "" : path.substr(0, slash + 1));
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {path};
  std::string folder = path;
  if (folder.back() != '\\' && folder.back() != '/' && folder.back() != ':') folder += '\\';
  return FilesMatching(folder + "*", folder);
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
    if (found.empty() && (given.find_first_of("*?") != std::string::npos ||
                          GetFileAttributesA(given.c_str()) == INVALID_FILE_ATTRIBUTES))
      return WrongCommandLine("no file, folder or match: " + given, "verify");
    paths.insert(paths.end(), found.begin(), found.end());
  }
  InstallStopHandler();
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
  return t.count[OUTCOME_BAD_DUMP] + t.count[OUTCOME_CHANGED] + t.count[OUTCOME_UNREADABLE] > 0 ? 1 : 0;
}
