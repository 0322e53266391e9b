// Progress reports of the worker.
#include "progress_report.h"

// When the last report was posted, shared by both kinds of job; each begin resets it, so the first
// progress report comes a full interval after the begin.
static ULONGLONG g_lastReportMs;

void ReportTransferBegin(HWND dialog, int method) {
  g_lastReportMs = GetTickCount64();
  PostMessageA(dialog, WM_APP_TRANSFER_BEGIN, (WPARAM)method, 0);
}

// Unsigned difference of tick counts: with the last report at 1000 ms, a call at 1200 returns
// false and one at 1250 returns true and stamps 1250.
static bool ReportDue() {
  ULONGLONG now = GetTickCount64();
  if (now - g_lastReportMs < PROGRESS_REPORT_INTERVAL_MS) return false;
  g_lastReportMs = now;
  return true;
}

void ReportProgress(HWND dialog, uint32_t blocks, uint32_t resends) {
  if (ReportDue()) PostMessageA(dialog, WM_APP_TRANSFER_PROGRESS, blocks, resends);
}

void ReportBytesBegin(HWND dialog, uint64_t totalBytes, int images) {
  g_lastReportMs = GetTickCount64();
  PostMessageA(dialog, WM_APP_BYTES_BEGIN, (WPARAM)totalBytes, (LPARAM)images);
}

void ReportBytesProgress(HWND dialog, uint64_t doneBytes, int image) {
  if (ReportDue()) PostMessageA(dialog, WM_APP_BYTES_PROGRESS, (WPARAM)doneBytes, (LPARAM)image);
}

// Posted without ReportDue and without moving the stamp, so the new image's number always reaches
// the window.
void ReportImageBegin(HWND dialog, uint64_t doneBytes, int image) {
  PostMessageA(dialog, WM_APP_BYTES_PROGRESS, (WPARAM)doneBytes, (LPARAM)image);
}

void ReportEnd(HWND dialog, ExtractionEnd end) { PostMessageA(dialog, WM_APP_EXTRACTION_END, (WPARAM)end, 0); }

void ReportWritingToDisk(HWND dialog) { PostMessageA(dialog, WM_APP_WRITING_TO_DISK, 0, 0); }
