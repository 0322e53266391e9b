// Progress reports of the worker.
#include "progress_report.h"

// Tick of the last message posted, shared with ReportTransferBegin, so the first progress report
// waits a full interval after the transfer begins.
static ULONGLONG g_lastReportMs;

void ReportTransferBegin(HWND dialog, int method) {
  g_lastReportMs = GetTickCount64();
  PostMessageA(dialog, WM_APP_TRANSFER_BEGIN, (WPARAM)method, 0);
}

void ReportProgress(HWND dialog, uint32_t blocks, uint32_t resends) {
  ULONGLONG now = GetTickCount64();
  // A report inside the interval is dropped, not queued, so the dialog may miss the final counts.
  if (now - g_lastReportMs < PROGRESS_REPORT_INTERVAL_MS) return;
  g_lastReportMs = now;
  PostMessageA(dialog, WM_APP_TRANSFER_PROGRESS, blocks, resends);
}

void ReportEnd(HWND dialog, ExtractionEnd end) { PostMessageA(dialog, WM_APP_EXTRACTION_END, (WPARAM)end, 0); }

void ReportWritingToDisk(HWND dialog) { PostMessageA(dialog, WM_APP_WRITING_TO_DISK, 0, 0); }
