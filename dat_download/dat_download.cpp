// The download worker. For each system it downloads Redump's zip,
// takes the DAT out, writes it under a temporary name beside the installed DATs and reads it back;
// only once both downloads are through, and unless "Stop Extract" came, does each DAT that passed
// replace its system's older one. A DAT that fails, or a stopped download, changes nothing there.
// It owns nothing another thread touches: it reports by job texts and ends with a box.
#include "dat_download.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../platform/clock.h"
#include "../platform/data_folders.h"
#include "../platform/files.h"
#include "../platform/http_fetch.h"
#include "../platform/paths.h"
#include "../verify/redump_lookup.h"
#include "dat_check.h"
#include "zip_reader.h"

static const char kCaption[] = "Get Redump DATs";
// Over TLS: the DATs decide what counts as a good dump, so they must not be changed on the way.
static const char kDefaultBase[] = "https://redump.org/datfile/";
static const size_t kMaxDownloadBytes = 32u * 1024 * 1024;
static const uint64_t kTextIntervalMs = 250;

struct DatSystem {
  const char* path;    // below the base address
  const char* label;   // for the user
  const char* header;  // what the DAT's header must name
  const char* temporary;
};

static const DatSystem kSystems[] = {
    {"gc/serial,version", "GameCube", "Nintendo - GameCube", "gc.download"},
    {"wii/serial,version", "Wii", "Nintendo - Wii", "wii.download"},
};
static const int kSystemCount = (int)(sizeof kSystems / sizeof kSystems[0]);
static_assert(sizeof DatDownloadJob::installed / sizeof(DatSummary) == kSystemCount, "a result per system");

// How one system's DAT went.
struct Outcome {
  bool ready = false;  // checked and waiting under its temporary name
  bool installed = false;
  std::string name;    // the installed file's name
  DatSummary summary = {};
  char why[256] = "";
};

static std::string BaseAddress(const char* given) {
  const char* environment = getenv("KAVREL_REDUMP_URL");
  std::string address = given && *given ? given : environment && *environment ? environment : kDefaultBase;
  if (address.back() != '/') address += '/';
  return address;
}

// "1.4" (MB) for the progress text.
static std::string Megabytes(uint64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", bytes / 1048576.0);
  return text;
}

std::string Grouped(unsigned n) {
  std::string digits = std::to_string(n);
  for (int i = (int)digits.size() - 3; i > 0; i -= 3) digits.insert((size_t)i, ",");
  return digits;
}

static void Why(Outcome* outcome, const char* text) { snprintf(outcome->why, sizeof outcome->why, "%s", text); }

// Whether the DAT written at `path` may replace the system's: the file on the disk is read back, so
// what is checked is what would be installed.
static bool Acceptable(const std::string& path, const DatSystem& system, Outcome* outcome) {
  if (!ReadDatSummary(path.c_str(), true, &outcome->summary, outcome->why, sizeof outcome->why)) return false;
  if (strcmp(outcome->summary.system, system.header) != 0) {
    snprintf(outcome->why, sizeof outcome->why, "the DAT is for \"%s\", not %s", outcome->summary.system,
             system.header);
    return false;
  }
  if (outcome->summary.games == 0) {
    Why(outcome, "the DAT lists no games");
    return false;
  }
  return true;
}

// Downloads, unpacks and checks one system's DAT, leaving it under its temporary name when it
// passed. Returns false only when "Stop Extract" came.
static bool Fetch(const DatDownloadJob& job, const DatSystem& system, const std::string& folder, Outcome* outcome) {
  const std::string url = BaseAddress(job.baseUrl) + system.path;
  const std::string what = std::string(system.label) + " DAT";
  ReportJobText(("Downloading the " + what + "\xE2\x80\xA6").c_str());
  uint64_t shownMs = 0;
  FetchProgress progress = [&](uint64_t done, uint64_t total) {
    uint64_t now = MonotonicMs();
    if (now - shownMs < kTextIntervalMs && done != total) return;
    shownMs = now;
    // Short, so that it fits the two lines of the text: "GameCube DAT · 1.2 / 3.4 MB".
    std::string text = what + " \xC2\xB7 " + Megabytes(done);
    if (total > 0) text += " / " + Megabytes(total);
    text += " MB";
    ReportJobText(text.c_str());
  };
  std::vector<uint8_t> zip;
  FetchResult fetched = HttpGet(url.c_str(), kMaxDownloadBytes, g_cancelWork, progress, &zip, outcome->why,
                                sizeof outcome->why);
  if (fetched == FETCH_CANCELLED) return false;
  if (fetched != FETCH_OK) return true;

  ReportJobText(("Checking the " + what + "\xE2\x80\xA6").c_str());
  ZipDat dat;
  ZipError unzipped = ExtractDat(zip.data(), zip.size(), &dat);
  std::vector<uint8_t>().swap(zip);
  if (unzipped != ZIP_OK) {
    Why(outcome, ZipErrorText(unzipped));
    return true;
  }
  const std::string temporary = folder + kPathSeparator + system.temporary;
  if (SystemError error = WriteWholeFile(temporary.c_str(), dat.bytes.data(), dat.bytes.size())) {
    snprintf(outcome->why, sizeof outcome->why, "cannot write in %s (error %lu)", folder.c_str(), error);
    return true;
  }
  outcome->ready = Acceptable(temporary, system, outcome);
  if (outcome->ready)
    outcome->name = dat.name;
  else
    RemoveFile(temporary.c_str());
  return !g_cancelWork.load();
}

// The system a DAT in the folder is for, from its header; "" when it cannot be read.
static std::string SystemOf(const std::string& path) {
  DatSummary summary;
  char why[128];
  return ReadDatSummary(path.c_str(), false, &summary, why, sizeof why) ? summary.system : "";
}

// The older DATs of the system: every other *.dat in the folder whose header names it. They go
// only once the new one is in place, so the folder is never without one.
static void RemoveOlder(const std::string& folder, const DatSystem& system, const std::string& installed) {
  const std::string prefix = folder + kPathSeparator;
  std::vector<std::string> older;
  for (const std::string& name : FileNamesEndingIn(folder.c_str(), ".dat"))
    if (!SameFileName(name.c_str(), installed.c_str()) && SystemOf(prefix + name) == system.header)
      older.push_back(name);
  for (const std::string& name : older) RemoveFile((prefix + name).c_str());
}

static void Install(const DatSystem& system, const std::string& folder, Outcome* outcome) {
  const std::string temporary = folder + kPathSeparator + system.temporary;
  const std::string target = folder + kPathSeparator + outcome->name;
  // Two systems' DATs must never share a name: one would replace the other.
  std::string present = PathExists(target.c_str()) ? SystemOf(target) : "";
  SystemError error = 0;
  if (!present.empty() && present != system.header) {
    snprintf(outcome->why, sizeof outcome->why, "its name, %s, is that of the installed %s DAT", outcome->name.c_str(),
             present.c_str());
  } else if (!MoveIntoPlace(temporary.c_str(), target.c_str(), &error)) {
    snprintf(outcome->why, sizeof outcome->why, "cannot be put in place as %s (error %lu)", target.c_str(), error);
  } else {
    outcome->installed = true;
    RemoveOlder(folder, system, outcome->name);
    return;
  }
  RemoveFile(temporary.c_str());
}

// Creates the folder and the ones above it that are missing, adding each it made to `made`.
// Returns 0, or the system's error.
static SystemError MakeFolder(const std::string& folder, std::vector<std::string>* made) {
  SystemError error = 0;
  const int result = MakeOneFolder(folder.c_str(), &error);
  if (result == 1) made->push_back(folder);
  if (result != 0) return 0;
  const char* slash = LastSeparator(folder.c_str());
  const size_t at = slash ? (size_t)(slash - folder.c_str()) : 0;
  if (at == 0 || folder[at - 1] == ':') return error;  // the root or a drive: nothing above to make
  if (SystemError above = MakeFolder(folder.substr(0, at), made)) return above;
  if (MakeOneFolder(folder.c_str(), &error) == 0) return error;
  made->push_back(folder);
  return 0;
}

// Folders made for a download that installed nothing go again (only while they are empty).
static void RemoveMade(const std::vector<std::string>& made) {
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) RemoveEmptyFolder(folder->c_str());
}

static void EndBox(const char* text, unsigned icon) {
  ReportJobText("");
  ShowBox(text, kCaption, icon, BOX_OWNED);
}

static std::string Report(const Outcome* outcomes, const std::string& folder, unsigned* icon) {
  std::string text;
  int installed = 0;
  for (int i = 0; i < kSystemCount; i++) {
    const Outcome& o = outcomes[i];
    text += std::string(kSystems[i].label) + ": ";
    if (o.installed) {
      installed++;
      text += "installed, " + Grouped(o.summary.games) + " games";
      if (o.summary.date[0]) text += std::string(", DAT of ") + o.summary.date;
      text += ".\n";
    } else {
      text += std::string("not installed, nothing changed: ") + o.why + ".\n";
    }
  }
  text += "\nThe Redump check reads the DATs in " + folder + ".";
  *icon = installed == kSystemCount ? BOX_ICON_INFORMATION : installed > 0 ? BOX_ICON_WARNING : BOX_ICON_ERROR;
  return text;
}

void DatDownloadThread(void* param) {
  DatDownloadJob* job = static_cast<DatDownloadJob*>(param);
  char folderPath[PATH_BYTES];
  char problem[PATH_BYTES + 96] = "";
  std::vector<std::string> made;
  if (!UserDatFolder(folderPath, sizeof folderPath))
    snprintf(problem, sizeof problem, "%s", NoUserDatFolderText());
  else if (SystemError error = MakeFolder(folderPath, &made))
    snprintf(problem, sizeof problem, "The folder for Redump's DATs, %s, cannot be made (error %lu).", folderPath,
             error);
  if (problem[0]) {
    RemoveMade(made);
    EndBox(problem, BOX_ICON_ERROR);
    g_workerActive.store(0);
    return;
  }
  const std::string folder = folderPath;
  Outcome outcomes[kSystemCount];
  bool stopped = false;
  for (int i = 0; i < kSystemCount && !stopped; i++) stopped = !Fetch(*job, kSystems[i], folder, &outcomes[i]);
  if (stopped || g_cancelWork.load()) {  // a stop that came after the last check counts too
    for (const DatSystem& system : kSystems) RemoveFile((folder + kPathSeparator + system.temporary).c_str());
    RemoveMade(made);
    job->stopped = true;
    EndBox("The download of Redump's DATs was stopped. The DATs in place are unchanged.",
           BOX_ICON_INFORMATION);
    g_workerActive.store(0);
    return;
  }
  ReportJobText("Installing Redump's DATs\xE2\x80\xA6");
  for (int i = 0; i < kSystemCount; i++)
    if (outcomes[i].ready) Install(kSystems[i], folder, &outcomes[i]);
  if (std::none_of(outcomes, outcomes + kSystemCount, [](const Outcome& o) { return o.installed; })) RemoveMade(made);
  for (const Outcome& o : outcomes)
    if (o.installed) job->installed[job->installedCount++] = o.summary;
  job->allInstalled = job->installedCount == kSystemCount;
  unsigned icon;
  std::string text = Report(outcomes, folder, &icon);
  if (!job->allInstalled || job->boxWhenAllInstalled)
    EndBox(text.c_str(), icon);
  else
    ReportJobText("");
  g_workerActive.store(0);
}
