// The verification worker: one thread per verification, started by File > Verify Image….
//
// It asks for the image files, then reads each from start to end in large sequential reads, each
// straight into a slot of the hashing ring, so the hashing threads hash one slot while the next
// is read. The first bytes name the disc, and a Wii disc's partition table its layer count, as
// during an extraction. At the end the log gets the checksums, the Redump verdict and the
// comparison with the dump record beside the image. Nothing is written, neither the image nor its
// record. The worker owns the file handle and the ring and releases both on every way out before
// it clears g_workerActive. Several files chosen are verified one after another, in name order,
// each summed up in one line; a file that cannot be read is such a line too, not a box. "Stop Extract" sets g_cancelWork, which the loop tests before each
// read. It talks to the window as the extraction does: log lines sent to the list, progress posted.
#include "image_verify.h"

#include <windows.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../app/app.h"
#include "../app/log_text.h"
#include "../app/progress_report.h"
#include "../app/resource.h"
#include "../app/worker.h"
#include "../report/dump_lines.h"
#include "../report/dump_record.h"
#include "../report/record_check.h"
#include "../verify/ansi_path.h"
#include "../verify/hash_pipeline.h"
#include "../verify/redump_lookup.h"
#include "../verify/wii_layers.h"
#include "collection_summary.h"
#include "image_size.h"

// Paths come as the system's ANSI code page gives them (UTF-8 where the program asks for it), and
// may be far longer than MAX_PATH bytes.
static const DWORD kPathBytes = 32768;
// One read fills one slot of the ring: four slots of 4 MiB (16 MiB in all) keep a read ahead of
// the slowest hash.
static const uint32_t kReadBytes = 4u << 20;
static const int kReadSlots = 4;
// A record is a dozen short lines; anything much larger is something else.
static const DWORD kRecordMaxBytes = 64 * 1024;

// What the open dialog gives for a selection of many files: the folder, then every name, each
// ended by a NUL, in the ANSI code page (UTF-8: up to three bytes a character). Room for thousands.
static const DWORD kSelectionBytes = 4u << 20;

// The open dialog's record, filled afresh by every worker. g_selection keeps the last file chosen
// (the first, of several), so every dialog after the first starts from it.
static OPENFILENAMEA g_openDlg;
static char g_selection[kSelectionBytes];
static char g_imagePath[kPathBytes];  // the file being verified
static char g_recordPath[kPathBytes + 16];

struct Verification {
  HWND dialog;
  HANDLE file;
  HashPipeline* hashing;
  uint64_t sizeBytes;
  uint64_t doneBytes;
  DiscIdentity disc;
  LayerProbe layers;
  bool layersPending;  // a Wii disc whose layer count is not known yet
  int layerLine;       // where its line goes: below the disc's
  int logEnd;          // below the last line
  bool collection;     // one of several files: its head is not logged, a read error is no box
  DWORD error;         // why the last read failed
  uint64_t progressBase;  // the bytes of the files before this one
  int imageNumber;        // this file's number among them (0: the only one)
};

static const char* FileName(const char* path) {
  const char* slash = strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

// The system's text for an error, without its line end.
static std::string ErrorText(DWORD error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                           sizeof text, NULL);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) n--;
  if (n == 0) return "error " + std::to_string(error);
  return std::string(text, n);
}

// The same for a log line, which takes UTF-8.
static std::string ErrorTextUtf8(DWORD error) {
  char text[1536];
  AnsiToUtf8(ErrorText(error).c_str(), text, sizeof text);
  return text;
}

static void Log(Verification* v, const char* utf8) { v->logEnd += LogInsertText(v->dialog, v->logEnd, utf8); }

// A failure the user must hear of: the file and the ring are let go first, so that the user may
// move the file while the box shows; then a box of the worker's own (the window stays usable). The
// log stays. Once the application is ending the box would vanish with the process: none is shown.
static void Fail(Verification* v, const char* text, const char* caption) {
  if (v->file != INVALID_HANDLE_VALUE) CloseHandle(v->file);
  v->file = INVALID_HANDLE_VALUE;
  AbandonHashPipeline(v->hashing);
  v->hashing = nullptr;
  ReportEnd(v->dialog, END_FAILED);
  WorkerBox(NULL, text, caption, MB_ICONERROR);
}

// The image cannot be opened or read: the box names the file and the system's reason.
static void FailFile(Verification* v, const char* what, DWORD error) {
  std::string text = std::string(what) + " " + g_imagePath + ": " + ErrorText(error);
  Fail(v, text.c_str(), "File Error");
}

// The files chosen, as full paths: one, or several in name order as Explorer sorts them (digits
// by their value: "Disc 2" before "Disc 10"). Empty when the dialog was cancelled.
static std::vector<std::string> ChooseImages() {
  memset(&g_openDlg, 0, sizeof g_openDlg);
  g_openDlg.lStructSize = sizeof g_openDlg;
  g_openDlg.hwndOwner = NULL;
  g_openDlg.lpstrFilter = "Game Image (*.iso)\0*.iso\0All Files\0*.*\0";
  g_openDlg.lpstrFile = g_selection;
  g_openDlg.nMaxFile = sizeof g_selection;
  g_openDlg.lpstrTitle = "Verify Image";
  g_openDlg.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  std::vector<std::string> paths;
  if (!GetOpenFileNameA(&g_openDlg)) {
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
      WorkerBox(NULL, "Too many files are chosen at once. Choose fewer at a time.", "Verify Image", MB_ICONERROR);
    return paths;
  }
  // Several files: the folder ends before the first name, and the names end with an empty one.
  if (g_openDlg.nFileOffset > 0 && g_selection[g_openDlg.nFileOffset - 1] == 0) {
    std::string folder = g_selection;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    std::vector<std::pair<std::wstring, std::string>> named;
    for (const char* name = g_selection + g_openDlg.nFileOffset; *name; name += strlen(name) + 1)
      named.push_back({AnsiToWide(name), folder + name});
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return StrCmpLogicalW(a.first.c_str(), b.first.c_str()) < 0; });
    for (auto& n : named) paths.push_back(std::move(n.second));
    // The next dialog starts from the first of them.
    snprintf(g_selection, sizeof g_selection, "%s", paths[0].c_str());
  } else {
    paths.push_back(g_selection);
  }
  return paths;
}

// From the first bytes: the disc's line, then the size's when it is no image size.
static void LogHead(Verification* v, const uint8_t* first, uint32_t length) {
  if (!ReadDiscIdentity(first, length, &v->disc)) v->disc = DiscIdentity{};
  char line[600];
  FormatDiscLine(v->disc, line, sizeof line);
  Log(v, line);
  v->layerLine = v->logEnd;
  v->layersPending = v->disc.kind == DISC_WII;
  StartLayerProbe(&v->layers, v->sizeBytes);
  if (FormatImageSizeLine(v->sizeBytes, line, sizeof line)) Log(v, line);
}

// A Wii disc's layer count, once the bytes that tell it have been read.
static void CheckLayers(Verification* v, const uint8_t* bytes, uint32_t length) {
  LayerVerdict verdict = FeedLayerProbe(&v->layers, v->doneBytes, bytes, length);
  if (verdict == LAYERS_PENDING) return;
  v->layersPending = false;
  char line[128];
  if (verdict == LAYERS_UNKNOWN)
    snprintf(line, sizeof line, "Warning: the layer count cannot be told from the disc's partition table");
  else
    FormatLayerLine(v->layers, line, sizeof line);
  v->logEnd += LogInsertText(v->dialog, v->layerLine, line);
}

enum ReadEnd { READ_WHOLE, READ_STOPPED, READ_FAILED, READ_NOT_AN_IMAGE };

static ReadEnd ReadImage(Verification* v) {
  while (v->doneBytes < v->sizeBytes) {
    if (g_cancelWork.load()) return READ_STOPPED;
    uint8_t* slot = HashSlot(v->hashing);
    uint64_t left = v->sizeBytes - v->doneBytes;
    DWORD want = left < kReadBytes ? (DWORD)left : kReadBytes;
    DWORD got = 0;
    if (!ReadFile(v->file, slot, want, &got, NULL)) {
      v->error = GetLastError();
      return READ_FAILED;
    }
    if (got == 0) {  // the file is shorter than it was when opened
      v->error = ERROR_HANDLE_EOF;
      return READ_FAILED;
    }
    if (v->doneBytes == 0 && v->collection) {
      if (!ReadDiscIdentity(slot, got, &v->disc)) v->disc = DiscIdentity{};
      if (v->disc.kind == DISC_UNKNOWN && FormatImageSizeLine(v->sizeBytes, nullptr, 0)) return READ_NOT_AN_IMAGE;
    } else if (v->doneBytes == 0) {
      LogHead(v, slot, got);
    }
    if (v->layersPending) CheckLayers(v, slot, got);
    HashSlotFilled(v->hashing, got);
    v->doneBytes += got;
    ReportBytesProgress(v->dialog, v->progressBase + v->doneBytes, v->imageNumber);
  }
  return READ_WHOLE;
}

// The record beside the image, read: RECORD_READ with its fields, or why it cannot be compared, as
// its log line.
enum RecordState { RECORD_NONE, RECORD_UNUSABLE, RECORD_READ };

static RecordState ReadRecord(RecordFields* record, char* line, size_t size) {
  line[0] = 0;
  if (!DumpRecordPath(g_imagePath, g_recordPath, sizeof g_recordPath)) return RECORD_NONE;
  char name[kPathBytes];
  AnsiToUtf8(FileName(g_recordPath), name, sizeof name);
  HANDLE file = CreateFileA(g_recordPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      snprintf(line, size, "Record: none beside the image (%s)", name);
      return RECORD_NONE;
    }
    snprintf(line, size, "Record: couldn't read %s: %s", name, ErrorTextUtf8(error).c_str());
    return RECORD_UNUSABLE;
  }
  std::string text(kRecordMaxBytes + 1, '\0');
  DWORD got = 0;
  BOOL read = ReadFile(file, &text[0], kRecordMaxBytes + 1, &got, NULL);
  DWORD error = GetLastError();
  CloseHandle(file);
  const char* missing = "";
  if (!read)
    snprintf(line, size, "Record: couldn't read %s: %s", name, ErrorTextUtf8(error).c_str());
  else if (got > kRecordMaxBytes)
    snprintf(line, size, "Record: %s is no dump record (too large)", name);
  else if (!ParseDumpRecord(text.data(), got, record, &missing))
    snprintf(line, size, "Record: %s is no dump record (no valid %s line)", name, missing);
  else
    return RECORD_READ;
  return RECORD_UNUSABLE;
}

// The record beside the image, compared with what was just computed: one line, whatever it holds.
static void CompareWithRecord(Verification* v, const ChecksumTexts* sums) {
  char line[kPathBytes + 200];
  RecordFields record;
  RecordState state = ReadRecord(&record, line, sizeof line);
  if (state == RECORD_READ && !sums)
    snprintf(line, sizeof line, "Record: not compared (no checksums)");
  else if (state == RECORD_READ)
    FormatRecordComparison(record, v->doneBytes, *sums, line, sizeof line);
  if (state != RECORD_NONE || line[0]) Log(v, line);
}

// Opens g_imagePath and starts the hashing ring. 0 with v->error set when the file cannot be
// opened; -1 when the ring cannot be had.
static int OpenImage(Verification* v) {
  v->doneBytes = 0;
  v->disc = DiscIdentity{};
  v->layersPending = false;
  v->file = CreateFileA(g_imagePath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                        NULL);
  if (v->file == INVALID_HANDLE_VALUE) {
    v->error = GetLastError();
    return 0;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(v->file, &size)) {
    v->error = GetLastError();
    return 0;
  }
  v->sizeBytes = (uint64_t)size.QuadPart;
  v->hashing = StartHashPipeline(kReadBytes, kReadSlots);
  return v->hashing ? 1 : -1;
}

static void CloseImage(Verification* v) {
  if (v->file != INVALID_HANDLE_VALUE) CloseHandle(v->file);
  v->file = INVALID_HANDLE_VALUE;
}

static void VerifyOne(Verification* v) {
  SendDlgItemMessageA(v->dialog, IDC_LOG, LB_RESETCONTENT, 0, 0);
  int opened = OpenImage(v);
  if (opened == 0) {
    FailFile(v, v->file == INVALID_HANDLE_VALUE ? "Couldn't open" : "Couldn't read", v->error);
    return;
  }
  if (opened < 0) {
    Fail(v, "Error: Not enough memory", "Verify Error");
    return;
  }
  char name[kPathBytes], line[kPathBytes + 64];
  AnsiToUtf8(FileName(g_imagePath), name, sizeof name);  // the log takes UTF-8, the path is ANSI
  snprintf(line, sizeof line, "Image: %s \xC2\xB7 %llu bytes", name, (unsigned long long)v->sizeBytes);
  Log(v, line);
  // An empty file has no first bytes: its head is logged from nothing.
  if (v->sizeBytes == 0) LogHead(v, nullptr, 0);
  ReportBytesBegin(v->dialog, v->sizeBytes);

  ReadEnd end = ReadImage(v);
  if (end == READ_FAILED) {
    FailFile(v, "Couldn't read", v->error);
    return;
  }
  CloseImage(v);
  if (end == READ_STOPPED) {
    Log(v, "Verification stopped");
    ReportEnd(v->dialog, END_STOPPED);
    return;
  }
  DiscChecksums sums;
  int hashed = FinishHashPipeline(v->hashing, &sums);
  v->hashing = nullptr;
  ChecksumLines lines;
  FormatChecksumLines(v->disc, nullptr, v->doneBytes, hashed ? &sums : nullptr, &lines);
  for (int i = 0; i < lines.count; i++) Log(v, lines.lines[i]);
  CompareWithRecord(v, hashed ? &lines.texts : nullptr);
  ReportEnd(v->dialog, END_FINISHED);
}

// One image of several, read and hashed as one alone would be, summed up in one log line. Returns
// its outcome, or -1 when the user stopped, -2 when the hashing ring cannot be had.
static int VerifyAmongMany(Verification* v) {
  char name[kPathBytes];
  AnsiToUtf8(FileName(g_imagePath), name, sizeof name);
  std::string line = std::string(name) + ": ";
  int opened = OpenImage(v);
  ReadEnd end = READ_FAILED;
  const char* failed = v->file == INVALID_HANDLE_VALUE ? "couldn't open: " : "couldn't read: ";
  if (opened < 0) {
    CloseImage(v);
    return -2;
  }
  if (opened > 0) end = v->sizeBytes == 0 ? READ_NOT_AN_IMAGE : ReadImage(v);
  CloseImage(v);
  if (end != READ_WHOLE) {
    AbandonHashPipeline(v->hashing);
    v->hashing = nullptr;
  }
  if (end == READ_STOPPED) return -1;
  if (end == READ_FAILED) {
    Log(v, (line + failed + ErrorTextUtf8(v->error)).c_str());
    return OUTCOME_UNREADABLE;
  }
  if (end == READ_NOT_AN_IMAGE) {
    Log(v, (line + "not a disc image (no GameCube or Wii header; " + std::to_string(v->sizeBytes) + " bytes)").c_str());
    return OUTCOME_NOT_AN_IMAGE;
  }
  DiscChecksums sums;
  int hashed = FinishHashPipeline(v->hashing, &sums);
  v->hashing = nullptr;
  if (!hashed) {
    Log(v, (line + "couldn't read: the system could not compute its checksums").c_str());
    return OUTCOME_UNREADABLE;
  }
  // The DATs' verdict without the line's "Redump: ", then what the record says.
  RedumpLookup lookup;
  LookUpRedump(v->disc, v->doneBytes, &lookup);
  DatResult dat;
  JudgeDump(lookup, v->doneBytes, sums, &dat);
  char text[kPathBytes + 200];
  FormatVerdictLine(dat, text, sizeof text);
  static const char kPrefix[] = "Redump: ";
  line += strncmp(text, kPrefix, sizeof kPrefix - 1) == 0 ? text + sizeof kPrefix - 1 : text;
  RecordFields record;
  bool changed = false;
  RecordState state = ReadRecord(&record, text, sizeof text);
  if (state == RECORD_READ) {
    ChecksumTexts texts;
    FormatChecksums(sums, &texts);
    changed = FormatRecordBrief(record, v->doneBytes, texts, text, sizeof text);
    line += std::string(" \xC2\xB7 ") + text;
  } else if (state == RECORD_UNUSABLE) {
    line += " \xC2\xB7 its record cannot be compared";
  }
  Log(v, line.c_str());
  return JudgeImage(dat.verdict, changed);
}

static void VerifyMany(Verification* v, const std::vector<std::string>& paths) {
  SendDlgItemMessageA(v->dialog, IDC_LOG, LB_RESETCONTENT, 0, 0);
  v->collection = true;
  // The sizes as they are now, for the progress over all the bytes; a file that cannot be asked
  // counts nothing.
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const std::string& path : paths) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    uint64_t size = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)
                        ? (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow
                        : 0;
    sizes.push_back(size);
    total += size;
  }
  char folder[kPathBytes], line[kPathBytes + 64];
  snprintf(g_imagePath, sizeof g_imagePath, "%s", paths[0].c_str());
  char* slash = strrchr(g_imagePath, '\\');
  if (slash) *slash = 0;
  AnsiToUtf8(g_imagePath, folder, sizeof folder);
  snprintf(line, sizeof line, "Verifying %d images in %s", (int)paths.size(), folder);
  Log(v, line);
  ReportBytesBegin(v->dialog, total, (int)paths.size());

  ImageTally tally = {};
  tally.images = (int)paths.size();
  bool stopped = false;
  for (size_t i = 0; i < paths.size() && !stopped; i++) {
    snprintf(g_imagePath, sizeof g_imagePath, "%s", paths[i].c_str());
    v->imageNumber = (int)i + 1;
    ReportImageBegin(v->dialog, v->progressBase, v->imageNumber);
    int outcome = g_cancelWork.load() ? -1 : VerifyAmongMany(v);
    if (outcome == -2) {
      Fail(v, "Error: Not enough memory", "Verify Error");
      return;
    }
    stopped = outcome == -1;
    if (!stopped) {
      tally.count[outcome]++;
      tally.done++;
    }
    v->progressBase += sizes[i];
  }
  FormatTally(tally, stopped, line, sizeof line);
  Log(v, line);
  ReportEnd(v->dialog, stopped ? END_STOPPED : END_FINISHED);
}

static void Verify(Verification* v) {
  std::vector<std::string> paths = ChooseImages();
  if (paths.empty()) return;  // cancelled: nothing to say
  g_cancelWork.store(0);      // a press of "Stop Extract" while the dialog was shown stopped nothing
  if (paths.size() == 1) {
    snprintf(g_imagePath, sizeof g_imagePath, "%s", paths[0].c_str());
    VerifyOne(v);
  } else {
    VerifyMany(v, paths);
  }
}

DWORD WINAPI VerifyImageThread(LPVOID dialog) {
  Verification v = {};
  v.dialog = (HWND)dialog;
  v.file = INVALID_HANDLE_VALUE;
  // A long verification must not be cut short by the system's sleep.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  Verify(&v);
  SetThreadExecutionState(ES_CONTINUOUS);
  CloseImage(&v);
  AbandonHashPipeline(v.hashing);
  g_workerActive.store(0);
  return 0;
}
