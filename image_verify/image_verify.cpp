// The verification worker: one thread per verification, started by File > Verify Image….
//
// It asks for the image file, then reads it from start to end in large sequential reads, each
// straight into a slot of the hashing ring, so the hashing threads hash one slot while the next
// is read. The first bytes name the disc, and a Wii disc's partition table its layer count, as
// during an extraction. At the end the log gets the checksums, the Redump verdict and the
// comparison with the dump record beside the image. Nothing is written, neither the image nor its
// record. The worker owns the file handle and the ring and releases both on every way out before
// it clears g_workerActive. "Stop Extract" sets g_cancelWork, which the loop tests before each
// read. It talks to the window as the extraction does: log lines sent to the list, progress posted.
#include "image_verify.h"

#include <windows.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include <string>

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
#include "../verify/wii_layers.h"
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

// The open dialog's record, filled afresh by every worker. g_imagePath keeps the last file chosen,
// so every dialog after the first starts from it.
static OPENFILENAMEA g_openDlg;
static char g_imagePath[kPathBytes];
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

static bool ChooseImage() {
  memset(&g_openDlg, 0, sizeof g_openDlg);
  g_openDlg.lStructSize = sizeof g_openDlg;
  g_openDlg.hwndOwner = NULL;
  g_openDlg.lpstrFilter = "Game Image (*.iso)\0*.iso\0All Files\0*.*\0";
  g_openDlg.lpstrFile = g_imagePath;
  g_openDlg.nMaxFile = sizeof g_imagePath;
  g_openDlg.lpstrTitle = "Verify Image";
  g_openDlg.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  return GetOpenFileNameA(&g_openDlg) != 0;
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

enum ReadEnd { READ_WHOLE, READ_STOPPED, READ_FAILED };

static ReadEnd ReadImage(Verification* v) {
  while (v->doneBytes < v->sizeBytes) {
    if (g_cancelWork.load()) return READ_STOPPED;
    uint8_t* slot = HashSlot(v->hashing);
    uint64_t left = v->sizeBytes - v->doneBytes;
    DWORD want = left < kReadBytes ? (DWORD)left : kReadBytes;
    DWORD got = 0;
    if (!ReadFile(v->file, slot, want, &got, NULL)) {
      FailFile(v, "Couldn't read", GetLastError());
      return READ_FAILED;
    }
    if (got == 0) {  // the file is shorter than it was when opened
      FailFile(v, "Couldn't read", ERROR_HANDLE_EOF);
      return READ_FAILED;
    }
    if (v->doneBytes == 0) LogHead(v, slot, got);
    if (v->layersPending) CheckLayers(v, slot, got);
    HashSlotFilled(v->hashing, got);
    v->doneBytes += got;
    ReportBytesProgress(v->dialog, v->doneBytes);
  }
  return READ_WHOLE;
}

// The record beside the image, compared with what was just computed: one line, whatever it holds.
static void CompareWithRecord(Verification* v, const ChecksumTexts* sums) {
  char line[kPathBytes + 200];
  if (!DumpRecordPath(g_imagePath, g_recordPath, sizeof g_recordPath)) return;
  char name[kPathBytes];
  AnsiToUtf8(FileName(g_recordPath), name, sizeof name);
  HANDLE file = CreateFileA(g_recordPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      snprintf(line, sizeof line, "Record: none beside the image (%s)", name);
    else
      snprintf(line, sizeof line, "Record: couldn't read %s: %s", name, ErrorTextUtf8(error).c_str());
    Log(v, line);
    return;
  }
  std::string text(kRecordMaxBytes + 1, '\0');
  DWORD got = 0;
  BOOL read = ReadFile(file, &text[0], kRecordMaxBytes + 1, &got, NULL);
  DWORD error = GetLastError();
  CloseHandle(file);
  RecordFields record;
  const char* missing = "";
  if (!read)
    snprintf(line, sizeof line, "Record: couldn't read %s: %s", name, ErrorTextUtf8(error).c_str());
  else if (got > kRecordMaxBytes)
    snprintf(line, sizeof line, "Record: %s is no dump record (too large)", name);
  else if (!ParseDumpRecord(text.data(), got, &record, &missing))
    snprintf(line, sizeof line, "Record: %s is no dump record (no valid %s line)", name, missing);
  else if (!sums)
    snprintf(line, sizeof line, "Record: not compared (no checksums)");
  else
    FormatRecordComparison(record, v->doneBytes, *sums, line, sizeof line);
  Log(v, line);
}

static void Verify(Verification* v) {
  if (!ChooseImage()) return;  // cancelled: nothing to say
  g_cancelWork.store(0);        // a press of "Stop Extract" while the dialog was shown stopped nothing
  SendDlgItemMessageA(v->dialog, IDC_LOG, LB_RESETCONTENT, 0, 0);
  v->file = CreateFileA(g_imagePath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                        NULL);
  if (v->file == INVALID_HANDLE_VALUE) {
    FailFile(v, "Couldn't open", GetLastError());
    return;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(v->file, &size)) {
    FailFile(v, "Couldn't read", GetLastError());
    return;
  }
  v->sizeBytes = (uint64_t)size.QuadPart;
  v->hashing = StartHashPipeline(kReadBytes, kReadSlots);
  if (!v->hashing) {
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
  CloseHandle(v->file);
  v->file = INVALID_HANDLE_VALUE;
  if (end == READ_FAILED) return;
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

DWORD WINAPI VerifyImageThread(LPVOID dialog) {
  Verification v = {};
  v.dialog = (HWND)dialog;
  v.file = INVALID_HANDLE_VALUE;
  // A long verification must not be cut short by the system's sleep.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  Verify(&v);
  SetThreadExecutionState(ES_CONTINUOUS);
  if (v.file != INVALID_HANDLE_VALUE) CloseHandle(v.file);
  AbandonHashPipeline(v.hashing);
  g_workerActive.store(0);
  return 0;
}
