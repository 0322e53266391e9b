// The workers' calls, passed on to the front end the program set.
#include "front_end.h"

#include "../platform/clock.h"

// Each call below forwards to the table that SetFrontEnd stored, so SetFrontEnd must run before
// any of them. ReportProgress passes a report on only when at least 250 ms have passed since the
// last one it passed. It keeps that time in g_lastProgressMs, which ReportBegin resets. ShowBox
// shows nothing once g_appEnding is set.
std::atomic<int> g_workerActive{0};
std::atomic<int> g_cancelWork{0};
std::atomic<int> g_appEnding{0};

static const FrontEnd* g_frontEnd;

// How often a job's progress is passed on at most.
static const uint64_t kProgressIntervalMs = 250;
static uint64_t g_lastProgressMs;  // worker thread

void SetFrontEnd(const FrontEnd* frontEnd) { g_frontEnd = frontEnd; }

int LogLine(int position, const char* utf8) { return g_frontEnd->logLine(position, utf8); }

void ClearLog() { g_frontEnd->clearLog(); }

void ReportBegin(uint64_t totalBytes, int images) {
  // Starting the clock here drops early reports: with a begin at 1000 ms, a report at 1100 ms is
  // dropped and one at 1250 ms is passed on.
  g_lastProgressMs = MonotonicMs();
  g_frontEnd->progressBegin(totalBytes, images);
}

void ReportProgress(uint64_t doneBytes, uint32_t resends, int image) {
  uint64_t now = MonotonicMs();
  // Both values come from the same monotonic clock, so the unsigned difference is the time since
  // the last report passed on.
  if (now - g_lastProgressMs < kProgressIntervalMs) return;
  g_lastProgressMs = now;
  g_frontEnd->progress(doneBytes, resends, image);
}

// This call skips the throttle and leaves g_lastProgressMs as it is, so the next ReportProgress is
// still timed from the last throttled report.
void ReportImageBegin(uint64_t doneBytes, int image) { g_frontEnd->progress(doneBytes, 0, image); }

void ReportWritingToDisk() { g_frontEnd->writingToDisk(); }

void ReportJobText(const char* utf8) { g_frontEnd->jobText(utf8); }

void ReportEnd(ExtractionEnd end) { g_frontEnd->end(end); }

int ShowBox(const char* text, const char* caption, unsigned style, BoxOwner owner) {
  // A 0 matches none of BOX_OK_PRESSED, BOX_YES or BOX_NO, so a caller testing for BOX_YES takes
  // it as No.
  return g_appEnding.load() ? 0 : g_frontEnd->box(text, caption, style, owner);
}

void ReportDeviceFailed() { g_frontEnd->deviceFailed(); }

void ReportMethodChanged(int method) { g_frontEnd->methodChanged(method); }

ImageChoice ChooseImagePath(char* path, size_t size, bool record) {
  return g_frontEnd->chooseImage(path, size, record);
}

const char* DatsCommand() { return g_frontEnd->datsCommand; }
