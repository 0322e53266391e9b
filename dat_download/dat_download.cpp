// The download worker. For each system it downloads Redump's zip,
// takes the DAT out, writes it under a temporary name beside the installed DATs and reads it back;
// only once both downloads are through, and unless "Stop Extract" came, does each DAT that passed
// replace its system's older one. A DAT that fails, or a stopped download, changes nothing there.
// It owns nothing another thread touches: it reports by job texts and ends with a box.
#include "dat_download.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../verify/redump_lookup.h"
#include "dat_check.h"
#include "http_fetch.h"
#include "zip_reader.h"

static const char kCaption[] = "Get Redump DATs";
// Over TLS: the DATs decide what counts as a good dump, so they must not be changed on the way.
static const char kDefaultBase[] = "https://redump.org/datfile/";
static const size_t kMaxDownloadBytes = 32u * 1024 * 1024;
static const ULONGLONG kTextIntervalMs = 250;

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
  char base[1024];
  DWORD n = GetEnvironmentVariableA("KAVREL_REDUMP_URL", base, sizeof base);
  std::string address = given && *given ? given : n > 0 && n < sizeof base ? base : kDefaultBase;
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

// Returns 0, or the system's error code (the half-written file is gone then).
static DWORD WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  for (size_t at = 0; !error && at < bytes.size();) {
    DWORD piece = bytes.size() - at > (1u << 20) ? (1u << 20) : (DWORD)(bytes.size() - at);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + at, piece, &written, NULL))
      error = GetLastError();
    else if (written == 0)
      error = ERROR_WRITE_FAULT;
    at += written;
  }
  if (!error && !FlushFileBuffers(file)) error = GetLastError();  // on the disk before it may replace a DAT
  if (!CloseHandle(file) && !error) error = GetLastError();
  if (error) DeleteFileA(path.c_str());
  return error;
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
  ULONGLONG shownMs = 0;
  FetchProgress progress = [&](uint64_t done, uint64_t total) {
    ULONGLONG now = GetTickCount64();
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
  const std::string temporary = folder + "\\" + system.temporary;
  if (DWORD error = WriteWholeFile(temporary, dat.bytes)) {
    snprintf(outcome->why, sizeof outcome->why, "cannot write in %s (error %lu)", folder.c_str(), error);
    return true;
  }
  outcome->ready = Acceptable(temporary, system, outcome);
  if (outcome->ready)
    outcome->name = dat.name;
  else
    DeleteFileA(temporary.c_str());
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
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*.dat").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> older;
  do {
    std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || _stricmp(name.c_str(), installed.c_str()) == 0) continue;
    if (SystemOf(folder + "\\" + name) == system.header) older.push_back(name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  for (const std::string& name : older) DeleteFileA((folder + "\\" + name).c_str());
}

static void Install(const DatSystem& system, const std::string& folder, Outcome* outcome) {
  const std::string temporary = folder + "\\" + system.temporary;
  const std::string target = folder + "\\" + outcome->name;
  // Two systems' DATs must never share a name: one would replace the other.
  std::string present = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES ? SystemOf(target) : "";
  if (!present.empty() && present != system.header) {
    snprintf(outcome->why, sizeof outcome->why, "its name, %s, is that of the installed %s DAT", outcome->name.c_str(),
             present.c_str());
  } else if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    snprintf(outcome->why, sizeof outcome->why, "cannot be put in place as %s (error %lu)", target.c_str(),
             GetLastError());
  } else {
    outcome->installed = true;
    RemoveOlder(folder, system, outcome->name);
    return;
  }
  DeleteFileA(temporary.c_str());
}

// Creates the folder and the ones above it that are missing, adding each it made to `made`.
static bool MakeFolder(const std::string& folder, std::vector<std::string>* made) {
  if (CreateDirectoryA(folder.c_str(), NULL)) {
    made->push_back(folder);
    return true;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) return true;
  size_t slash = folder.find_last_of('\\');
  if (slash == std::string::npos || slash == 0 || folder[slash - 1] == ':') return false;
  if (!MakeFolder(folder.substr(0, slash), made) || !CreateDirectoryA(folder.c_str(), NULL)) return false;
  made->push_back(folder);
  return true;
}

// Folders made for a download that installed nothing go again (only while they are empty).
static void RemoveMade(const std::vector<std::string>& made) {
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) RemoveDirectoryA(folder->c_str());
}

static void EndBox(const char* text, UINT icon) {
  ReportJobText("");
  ShowBox(text, kCaption, icon, BOX_OWNED);
}

static std::string Report(const Outcome* outcomes, const std::string& folder, UINT* icon) {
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
  *icon = installed == kSystemCount ? MB_ICONINFORMATION : installed > 0 ? MB_ICONWARNING : MB_ICONERROR;
  return text;
}

DWORD WINAPI DatDownloadThread(LPVOID param) {
  DatDownloadJob* job = static_cast<DatDownloadJob*>(param);
  char folderPath[PATH_BYTES];
  char problem[PATH_BYTES + 96] = "";
  std::vector<std::string> made;
  if (!UserDatFolder(folderPath, sizeof folderPath))
    snprintf(problem, sizeof problem, "The user's profile names no folder for local data (LOCALAPPDATA) to hold "
                                      "Redump's DATs.");
  else if (!MakeFolder(folderPath, &made))
    snprintf(problem, sizeof problem, "The folder for Redump's DATs, %s, cannot be made (error %lu).", folderPath,
             GetLastError());
  if (problem[0]) {
    RemoveMade(made);
    EndBox(problem, MB_ICONERROR);
    g_workerActive.store(0);
    return 1;
  }
  const std::string folder = folderPath;
  Outcome outcomes[kSystemCount];
  bool stopped = false;
  for (int i = 0; i < kSystemCount && !stopped; i++) stopped = !Fetch(*job, kSystems[i], folder, &outcomes[i]);
  if (stopped || g_cancelWork.load()) {  // a stop that came after the last check counts too
    for (const DatSystem& system : kSystems) DeleteFileA((folder + "\\" + system.temporary).c_str());
    RemoveMade(made);
    job->stopped = true;
    EndBox("The download of Redump's DATs was stopped. The DATs in place are unchanged.",
           MB_ICONINFORMATION);
    g_workerActive.store(0);
    return 0;
  }
  ReportJobText("Installing Redump's DATs\xE2\x80\xA6");
  for (int i = 0; i < kSystemCount; i++)
    if (outcomes[i].ready) Install(kSystems[i], folder, &outcomes[i]);
  if (std::none_of(outcomes, outcomes + kSystemCount, [](const Outcome& o) { return o.installed; })) RemoveMade(made);
  for (const Outcome& o : outcomes)
    if (o.installed) job->installed[job->installedCount++] = o.summary;
  job->allInstalled = job->installedCount == kSystemCount;
  UINT icon;
  std::string text = Report(outcomes, folder, &icon);
  if (!job->allInstalled || job->boxWhenAllInstalled)
    EndBox(text.c_str(), icon);
  else
    ReportJobText("");
  g_workerActive.store(0);
  return 0;
}
