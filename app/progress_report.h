// The workers' side of the progress display: posted messages only, so that the packet loop never
// waits for the window. Worker thread.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "progress.h"

// How often the packet loop reports at most.
constexpr ULONGLONG PROGRESS_REPORT_INTERVAL_MS = 250;

void ReportTransferBegin(HWND dialog, int method);
// Cheap enough for every packet: posts only when the last report is old enough.
void ReportProgress(HWND dialog, uint32_t blocks, uint32_t resends);
// The same for a job counted in bytes (the verification of image files): over `images` files (0:
// one file, whose text counts no images), of which number `image` (from 1) is being read.
void ReportBytesBegin(HWND dialog, uint64_t totalBytes, int images = 0);
void ReportBytesProgress(HWND dialog, uint64_t doneBytes, int image = 0);
// The next image begins: posted whenever the last report was, so the count never lags.
void ReportImageBegin(HWND dialog, uint64_t doneBytes, int image);
void ReportEnd(HWND dialog, ExtractionEnd end);
// The whole image was received; its bytes are being forced to the disk, which can take seconds.
void ReportWritingToDisk(HWND dialog);
