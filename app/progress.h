// The progress display of an extraction, or of another job counted in bytes (the verification of
// an image file): the bar, the text beside the adapter status, the taskbar button and a flash when
// the job ends in the background.
// The worker reports through the window's front end, which posts the messages below to the main
// dialog (never sending: the packet loop must not wait for the window); the interface thread keeps
// all the figures and formats them.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "../front_end/front_end.h"

constexpr UINT WM_APP_EXTRACTION_END = WM_APP + 4;     // wParam: an ExtractionEnd
constexpr UINT WM_APP_WRITING_TO_DISK = WM_APP + 5;    // the image is being forced to the disk
// A job counted in bytes (an extraction, a verification); it ends with WM_APP_EXTRACTION_END.
// A job over several images counts them too: the text then names the image being read.
constexpr UINT WM_APP_BYTES_BEGIN = WM_APP + 6;        // wParam: the total bytes; lParam: images (0: one file)
constexpr UINT WM_APP_BYTES_PROGRESS = WM_APP + 7;     // wParam: the bytes done; lParam: ProgressDetail
constexpr UINT WM_APP_JOB_TEXT = WM_APP + 8;           // lParam: a copy made by PostJobText, freed by its handler

// WM_APP_BYTES_PROGRESS's lParam: the packets asked again and the image's number, in one.
constexpr LPARAM ProgressDetail(uint32_t resends, int image) { return (LPARAM)((uint64_t)resends << 32 | (uint32_t)image); }

// Interface thread: a new extraction starts (the last one's text and taskbar state go away).
void ClearProgress(HWND dialog);
// Interface thread: the handlers of the messages.
void OnBytesBegin(HWND dialog, uint64_t totalBytes, int images);
void OnBytesProgress(HWND dialog, uint64_t doneBytes, LPARAM detail);
void OnExtractionEnd(HWND dialog, ExtractionEnd end);
void OnWritingToDisk(HWND dialog);
// Interface thread: the text broken again into lines that fit its control, whose width and font
// changed with the display's scale.
void RewrapProgressText(HWND dialog);

// Any thread: shows `utf8` as the progress text (what a job other than an extraction is doing, e.g.
// how much of a download is in). Posted, so the caller never waits for the window.
void PostJobText(HWND dialog, const char* utf8);
// Interface thread: the handler of WM_APP_JOB_TEXT.
void OnJobText(HWND dialog, LPARAM text);
