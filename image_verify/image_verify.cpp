// The verification worker: one thread per verification, started by File > Verify Image….
//
// It is handed the image files, then reads each disc from start to end through the image reader
// (an .iso as it is, an RVZ decompressed: the checksums, the sizes, the DATs' verdict and the
// record are the disc's either way) in large sequential reads, each straight into a slot of the
// hashing ring, so the hashing threads hash one slot while the next is read. An RVZ that is not
// what it claims to be is "damaged", never hashed; one this version cannot read is "unsupported".
// The first bytes name the disc, and a Wii disc's partition table its layer count, as during an
// extraction. At the end the log gets the checksums, the Redump verdict and the
// comparison with the dump record beside the image. Nothing is written, neither the image nor its
// record. The worker owns the file handle and the ring and releases both on every way out before
// it clears g_workerActive. Several files are verified one after another, in the order handed,
// each summed up in one line; a file that cannot be read is such a line too, not a box. "Stop
// Extract" or Ctrl+C sets g_cancelWork, which the loop tests before each read. It talks to the front end as the extraction does: log lines, progress, boxes.
#include "image_verify.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../report/dump_lines.h"
#include "../report/dump_record.h"
#include "../report/record_check.h"
#include "../platform/files.h"
#include "../platform/paths.h"
#include "../platform/wake_lock.h"
#include "../verify/hash_pipeline.h"
#include "../verify/redump_lookup.h"
#include "../verify/wii_layers.h"
#include "image_size.h"

// Paths come as the system gives them (on Windows in the ANSI code page, UTF-8 where the program
// asks for it), and may be longer than the system's own file calls take.
static const uint32_t kPathBytes = 32768;
// One read fills one slot of the ring: four slots of 4 MiB (16 MiB in all) keep a read ahead of
// the slowest hash.
static const uint32_t kReadBytes = 4u << 20;
static const int kReadSlots = 4;
// A record is a dozen short lines; anything much larger is something else.
static const uint32_t kRecordMaxBytes = 64 * 1024;

static char g_imagePath[kPathBytes];  // the file being verified
static char g_recordPath[kPathBytes + 16];

struct Verification {
  DiscImage* image;  // null while none is open
  HashPipeline* hashing;
  ImageInfo info;
  uint64_t sizeBytes;  // the disc's
  uint64_t doneBytes;
  DiscIdentity disc;
  LayerProbe layers;
  bool layersPending;  // a Wii disc whose layer count is not known yet
  int layerLine;       // where its line goes: below the disc's
  int logEnd;          // below the last line
  bool collection;     // one of several files: its head is not logged, a read error is no box
  ImageError error;       // why the last open or read failed
  uint64_t progressBase;  // the bytes of the files before this one
  int imageNumber;        // this file's number among them (0: the only one)
  bool failed;            // a box said why
  bool stopped;
};

static const char* FileName(const char* path) {
  const char* slash = LastSeparator(path);
  return slash ? slash + 1 : path;
}

// The same for a log line, which takes UTF-8.
static std::string ErrorTextUtf8(SystemError error) {
  char text[1536];
  PathToUtf8(SystemErrorText(error).c_str(), text, sizeof text);
  return text;
}

static void Log(Verification* v, const char* utf8) { v->logEnd += LogLine(v->logEnd, utf8); }

// A failure the user must hear of: the file and the ring are let go first, so that the user may
// move the file while the box shows; then a box of the worker's own (the window stays usable). The
// log stays. Once the application is ending the box would vanish with the process: none is shown.
static void Fail(Verification* v, const char* text, const char* caption) {
  CloseDiscImage(v->image);
  v->image = nullptr;
  AbandonHashPipeline(v->hashing);
  v->hashing = nullptr;
  v->failed = true;
  ReportEnd(END_FAILED);
  ShowBox(text, caption, BOX_ICON_ERROR);
}

// The image cannot be opened or read: the box names the file and the system's reason.
static void FailFile(Verification* v, const char* what, SystemError error) {
  std::string text = std::string(what) + " " + g_imagePath + ": " + SystemErrorText(error);
  Fail(v, text.c_str(), "File Error");
}

// The outcome of a file the reader gave up on: its head or a group damaged, or a file this version
// cannot read; otherwise the file could not be read.
static ImageOutcome ProblemOutcome(const ImageError& error) {
  if (error.problem == IMAGE_DAMAGED) return OUTCOME_DAMAGED;
  if (error.problem == IMAGE_UNSUPPORTED) return OUTCOME_UNSUPPORTED;
  return OUTCOME_UNREADABLE;
}

// A file refused only when its head is read is an RVZ: a raw image has no head to refuse.
static bool RefusedAsRvz(const Verification* v) {
  return !v->image && ProblemOutcome(v->error) != OUTCOME_UNREADABLE;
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
  v->logEnd += LogLine(v->layerLine, line);
}

enum ReadEnd { READ_WHOLE, READ_STOPPED, READ_FAILED, READ_NOT_AN_IMAGE };

// The progress in the file's own bytes, which the progress counts in (a collection's total is the
// files' sizes): an RVZ's disc is larger than the file.
static uint64_t FileBytesDone(const Verification* v) {
  if (v->info.format != FORMAT_RVZ || v->sizeBytes == 0) return v->doneBytes;
  return (uint64_t)((double)v->doneBytes * (double)v->info.fileBytes / (double)v->sizeBytes);
}

static ReadEnd ReadImage(Verification* v) {
  while (v->doneBytes < v->sizeBytes) {
    if (g_cancelWork.load()) return READ_STOPPED;
    uint8_t* slot = HashSlot(v->hashing);
    uint64_t left = v->sizeBytes - v->doneBytes;
    uint32_t want = left < kReadBytes ? (uint32_t)left : kReadBytes;
    uint32_t got = 0;
    if (!ReadDiscImage(v->image, slot, want, &got, &v->error)) return READ_FAILED;
    if (got == 0) {  // the file is shorter than it was when opened
      v->error = ImageError{};
      v->error.problem = IMAGE_SYSTEM_ERROR;
      v->error.error = EndOfFileError();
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
    ReportProgress(v->progressBase + FileBytesDone(v), 0, v->imageNumber);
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
  PathToUtf8(FileName(g_recordPath), name, sizeof name);
  SystemError error = 0;
  InputFile* file = OpenInputFile(g_recordPath, false, &error);
  if (!file) {
    if (IsNotFound(error)) {
      snprintf(line, size, "Record: none beside the image (%s)", name);
      return RECORD_NONE;
    }
    snprintf(line, size, "Record: couldn't read %s: %s", name, ErrorTextUtf8(error).c_str());
    return RECORD_UNUSABLE;
  }
  std::string text(kRecordMaxBytes + 1, '\0');
  uint32_t got = 0;
  int read = ReadInputFile(file, &text[0], kRecordMaxBytes + 1, &got, &error);
  CloseInputFile(file);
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

// Opens g_imagePath through the image reader and starts the hashing ring. 0 with v->error set when
// the file cannot be opened, or its head is damaged or of a kind this version cannot read; -1 when
// the memory cannot be had.
static int OpenImage(Verification* v) {
  v->doneBytes = 0;
  v->sizeBytes = 0;
  v->info = ImageInfo{};
  v->disc = DiscIdentity{};
  v->layersPending = false;
  v->error = ImageError{};
  v->image = OpenDiscImage(g_imagePath, true, &v->info, &v->error);
  if (!v->image) return v->error.problem == IMAGE_NO_MEMORY ? -1 : 0;
  v->sizeBytes = v->info.discBytes;
  v->hashing = StartHashPipeline(kReadBytes, kReadSlots);
  return v->hashing ? 1 : -1;
}

static void CloseImage(Verification* v) {
  CloseDiscImage(v->image);
  v->image = nullptr;
}

// The file's line: its name and size, and for an RVZ its format and the disc's size.
static void LogImageLine(Verification* v, uint64_t fileBytes) {
  char name[kPathBytes], text[kPathBytes + 128];
  PathToUtf8(FileName(g_imagePath), name, sizeof name);  // the log takes UTF-8, the path is ANSI
  FormatImageFileText(name, v->info.format == FORMAT_RVZ, fileBytes, v->sizeBytes, text, sizeof text);
  Log(v, (std::string("Image: ") + text).c_str());
}

// A damaged RVZ or one this version cannot read, alone: the file and the ring are let go, its line
// says so, and the verification has ended with that verdict (no box: the file was read as far as
// it goes).
static void EndRefused(Verification* v) {
  CloseImage(v);
  AbandonHashPipeline(v->hashing);
  v->hashing = nullptr;
  const bool damaged = ProblemOutcome(v->error) == OUTCOME_DAMAGED;
  Log(v, ((damaged ? "Damaged: " : "Unsupported: ") + ImageErrorText(v->error)).c_str());
  ReportEnd(END_FINISHED);
}

static void VerifyOne(Verification* v) {
  ClearLog();
  int opened = OpenImage(v);
  if (opened == 0 && RefusedAsRvz(v)) {
    uint64_t fileBytes = 0;
    FileSizeAt(g_imagePath, &fileBytes);
    v->info.format = FORMAT_RVZ;
    LogImageLine(v, fileBytes);
    EndRefused(v);
    return;
  }
  if (opened == 0) {
    FailFile(v, "Couldn't open", v->error.error);
    return;
  }
  if (opened < 0) {
    Fail(v, "Error: Not enough memory", "Verify Error");
    return;
  }
  LogImageLine(v, v->info.fileBytes);
  // An empty file has no first bytes: its head is logged from nothing.
  if (v->sizeBytes == 0) LogHead(v, nullptr, 0);
  ReportBegin(v->info.fileBytes);

  ReadEnd end = ReadImage(v);
  if (end == READ_FAILED && ProblemOutcome(v->error) != OUTCOME_UNREADABLE) {
    EndRefused(v);
    return;
  }
  if (end == READ_FAILED && v->error.problem == IMAGE_NO_MEMORY) {
    Fail(v, "Error: Not enough memory", "Verify Error");
    return;
  }
  if (end == READ_FAILED) {
    FailFile(v, "Couldn't read", v->error.error);
    return;
  }
  CloseImage(v);
  if (end == READ_STOPPED) {
    Log(v, "Verification stopped");
    v->stopped = true;
    ReportEnd(END_STOPPED);
    return;
  }
  DiscChecksums sums;
  int hashed = FinishHashPipeline(v->hashing, &sums);
  v->hashing = nullptr;
  ChecksumLines lines;
  FormatChecksumLines(v->disc, nullptr, v->doneBytes, hashed ? &sums : nullptr, DatsCommand(), &lines);
  for (int i = 0; i < lines.count; i++) Log(v, lines.lines[i]);
  CompareWithRecord(v, hashed ? &lines.texts : nullptr);
  ReportEnd(END_FINISHED);
}

// One image of several, read and hashed as one alone would be, summed up in one log line and in
// `report`. Returns its outcome, or -1 when the user stopped, -2 when the hashing ring cannot be had.
static int VerifyAmongMany(Verification* v, ImageReport* report) {
  char name[kPathBytes];
  PathToUtf8(FileName(g_imagePath), name, sizeof name);
  std::string line = std::string(name) + ": ";
  int opened = OpenImage(v);
  ReadEnd end = READ_FAILED;
  const bool rvzRefused = opened == 0 && RefusedAsRvz(v);
  const char* failed = !v->image ? "couldn't open: " : "couldn't read: ";
  if (opened < 0) {
    CloseImage(v);
    return -2;
  }
  if (opened > 0) end = v->sizeBytes == 0 ? READ_NOT_AN_IMAGE : ReadImage(v);
  CloseImage(v);
  report->sizeBytes = opened > 0 ? v->info.fileBytes : 0;
  if (rvzRefused) {
    FileSizeAt(g_imagePath, &report->sizeBytes);
    v->info.format = FORMAT_RVZ;
  }
  report->opened = opened > 0 || rvzRefused;
  report->format = v->info.format;
  report->discBytes = v->sizeBytes;
  if (end != READ_WHOLE) {
    AbandonHashPipeline(v->hashing);
    v->hashing = nullptr;
  }
  if (end == READ_STOPPED) return -1;
  if (end == READ_FAILED) {
    const ImageOutcome outcome = ProblemOutcome(v->error);
    snprintf(report->error, sizeof report->error, "%s", ImageErrorText(v->error).c_str());
    if (outcome == OUTCOME_DAMAGED) failed = "damaged: ";
    if (outcome == OUTCOME_UNSUPPORTED) failed = "unsupported: ";
    Log(v, (line + failed + report->error).c_str());
    return outcome;
  }
  if (end == READ_NOT_AN_IMAGE) {
    report->opened = false;
    Log(v, (line + "not a disc image (no GameCube or Wii header; " + std::to_string(v->sizeBytes) + " bytes)").c_str());
    return OUTCOME_NOT_AN_IMAGE;
  }
  DiscChecksums sums;
  int hashed = FinishHashPipeline(v->hashing, &sums);
  v->hashing = nullptr;
  if (!hashed) {
    snprintf(report->error, sizeof report->error, "the system could not compute its checksums");
    Log(v, (line + "couldn't read: " + report->error).c_str());
    return OUTCOME_UNREADABLE;
  }
  report->hashed = true;
  FormatChecksums(sums, &report->sums);
  // The DATs' verdict without the line's "Redump: ", then what the record says.
  RedumpLookup lookup;
  LookUpRedump(v->disc, v->doneBytes, &lookup);
  DatResult& dat = report->dat;
  JudgeDump(lookup, v->doneBytes, sums, &dat);
  char text[kPathBytes + 200];
  FormatVerdictLine(dat, DatsCommand(), text, sizeof text);
  static const char kPrefix[] = "Redump: ";
  line += strncmp(text, kPrefix, sizeof kPrefix - 1) == 0 ? text + sizeof kPrefix - 1 : text;
  RecordFields record;
  bool changed = false;
  RecordState state = ReadRecord(&record, text, sizeof text);
  if (state == RECORD_READ) {
    changed = FormatRecordBrief(record, v->doneBytes, report->sums, text, sizeof text);
    line += std::string(" \xC2\xB7 ") + text;
    report->record = changed ? RECORD_CHANGED : RECORD_MATCHES;
    snprintf(report->recordDay, sizeof report->recordDay, "%.10s", record.date);
    RecordChanges(record, v->doneBytes, report->sums, report->recordChanged, sizeof report->recordChanged);
  } else if (state == RECORD_UNUSABLE) {
    line += " \xC2\xB7 its record cannot be compared";
  }
  Log(v, line.c_str());
  return JudgeImage(dat.verdict, changed);
}

// The images one after another, each in one line, and a summary line below them.
static void VerifyEachInOneLine(Verification* v, VerifyJob* job) {
  const std::vector<std::string>& paths = job->paths;
  ClearLog();
  v->collection = true;
  // The sizes as they are now, for the progress over all the bytes; a file that cannot be asked
  // counts nothing.
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const std::string& path : paths) {
    uint64_t size = 0;
    FileSizeAt(path.c_str(), &size);
    sizes.push_back(size);
    total += size;
  }
  char folder[kPathBytes], line[kPathBytes + 64];
  if (job->heading && !paths.empty()) {
    snprintf(g_imagePath, sizeof g_imagePath, "%s", paths[0].c_str());
    char* slash = const_cast<char*>(LastSeparator(g_imagePath));
    if (slash) *slash = 0;
    PathToUtf8(g_imagePath, folder, sizeof folder);
    snprintf(line, sizeof line, "Verifying %d images in %s", (int)paths.size(), folder);
    Log(v, line);
  }
  ReportBegin(total, (int)paths.size());

  ImageTally& tally = job->tally;
  tally = ImageTally{};
  tally.images = (int)paths.size();
  bool stopped = false;
  for (size_t i = 0; i < paths.size() && !stopped; i++) {
    snprintf(g_imagePath, sizeof g_imagePath, "%s", paths[i].c_str());
    v->imageNumber = (int)i + 1;
    ReportImageBegin(v->progressBase, v->imageNumber);
    ImageReport report = {};
    report.path = paths[i].c_str();
    int outcome = g_cancelWork.load() ? -1 : VerifyAmongMany(v, &report);
    if (outcome == -2) {
      job->failed = true;
      Fail(v, "Error: Not enough memory", "Verify Error");
      return;
    }
    stopped = outcome == -1;
    if (!stopped) {
      tally.count[outcome]++;
      tally.done++;
      report.outcome = (ImageOutcome)outcome;
      if (job->imageDone) job->imageDone(report);
    }
    v->progressBase += sizes[i];
  }
  job->stopped = stopped;
  FormatTally(tally, stopped, line, sizeof line);
  Log(v, line);
  ReportEnd(stopped ? END_STOPPED : END_FINISHED);
}

static void Verify(Verification* v, VerifyJob* job) {
  if (job->paths.empty() && !job->oneLineEach) return;
  if (job->paths.size() == 1 && !job->oneLineEach) {
    snprintf(g_imagePath, sizeof g_imagePath, "%s", job->paths[0].c_str());
    VerifyOne(v);
    job->failed = v->failed;
    job->stopped = v->stopped;
  } else {
    VerifyEachInOneLine(v, job);
  }
}

void VerifyImageThread(void* param) {
  VerifyJob* job = static_cast<VerifyJob*>(param);
  Verification v = {};
  // A long verification must not be cut short by the system's sleep.
  KeepSystemAwake("verifying disc images");
  Verify(&v, job);
  LetSystemSleep();
  CloseImage(&v);
  AbandonHashPipeline(v.hashing);
  g_workerActive.store(0);
}
