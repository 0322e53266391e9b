// The progress display, driven by the worker's posted messages. Interface thread only: every
// figure here belongs to it.
#include "progress.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "control_text.h"
#include "../report/progress_meter.h"
#include "resource.h"
#include "taskbar.h"

// The bar counts in steps of a ten-thousandth of the image.
static const int kBarSteps = 10000;

static ProgressMeter g_meter;
static bool g_transferShown;

// Breaks the text into lines that fit the control, in place and only ever at a " · " between two
// pieces (the line break takes the separator's place), so that no figure is split across lines.
static void WrapToControl(HWND control, wchar_t* text) {
  static const wchar_t kSeparator[] = L" \u00B7 ";
  const size_t separatorLength = wcslen(kSeparator);
  RECT area;
  GetClientRect(control, &area);
  ControlTextDC measure(control);
  wchar_t* lineStart = text;
  for (wchar_t* separator = wcsstr(text, kSeparator); separator; separator = wcsstr(separator, kSeparator)) {
    const wchar_t* next = wcsstr(separator + separatorLength, kSeparator);
    const wchar_t* pieceEnd = next ? next : separator + wcslen(separator);
    SIZE extent = {};
    GetTextExtentPoint32W(measure.dc(), lineStart, (int)(pieceEnd - lineStart), &extent);
    if (extent.cx > area.right) {
      *separator = L'\n';
      wchar_t* rest = separator + separatorLength;
      memmove(separator + 1, rest, (wcslen(rest) + 1) * sizeof(wchar_t));
      lineStart = separator + 1;
      separator = lineStart;
    } else {
      separator += separatorLength;
    }
  }
}

// The progress text as last set, before its lines were broken: broken again when the scale changes.
static char g_progressText[256];

static void SetProgressText(HWND dialog, const char* utf8) {
  if (utf8 != g_progressText) snprintf(g_progressText, sizeof g_progressText, "%s", utf8);
  wchar_t text[256];
  if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, 256)) text[0] = 0;
  WrapToControl(GetDlgItem(dialog, IDC_PROGRESS_TEXT), text);
  SetDlgItemTextW(dialog, IDC_PROGRESS_TEXT, text);
}

void RewrapProgressText(HWND dialog) { SetProgressText(dialog, g_progressText); }

static void ShowBar(HWND dialog, bool show) {
  ShowWindow(GetDlgItem(dialog, IDC_PROGRESS), show ? SW_SHOWNA : SW_HIDE);
}

void ClearProgress(HWND dialog) {
  g_transferShown = false;
  ShowBar(dialog, false);
  SetProgressText(dialog, "");
  SetTaskbarProgress(dialog, TASKBAR_NONE, 0, 0);
}

static void ShowProgress(HWND dialog, uint64_t doneBytes, uint32_t resends, int image) {
  if (!g_transferShown) return;
  UpdateMeter(&g_meter, GetTickCount64(), doneBytes, image);
  // An empty file is whole from the start.
  uint64_t steps = g_meter.totalBytes ? g_meter.doneBytes * kBarSteps / g_meter.totalBytes : kBarSteps;
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, (WPARAM)steps, 0);
  char text[256];
  FormatMeterText(g_meter, resends, text, sizeof text);
  SetProgressText(dialog, text);
  SetTaskbarProgress(dialog, TASKBAR_NORMAL, g_meter.doneBytes, g_meter.totalBytes);
}

static void BeginShowing(HWND dialog, uint64_t totalBytes, int images = 0) {
  BeginMeter(&g_meter, GetTickCount64(), totalBytes, images);
  g_transferShown = true;
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
  SendMessageA(bar, PBM_SETRANGE32, 0, kBarSteps);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
  ShowBar(dialog, true);
  ShowProgress(dialog, 0, 0, 0);
}

void OnBytesBegin(HWND dialog, uint64_t totalBytes, int images) { BeginShowing(dialog, totalBytes, images); }

void OnBytesProgress(HWND dialog, uint64_t doneBytes, LPARAM detail) {
  ShowProgress(dialog, doneBytes, (uint32_t)((uint64_t)detail >> 32), (int)(uint32_t)detail);
}

void OnWritingToDisk(HWND dialog) {
  if (!g_transferShown) return;
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, kBarSteps, 0);
  SetProgressText(dialog, "Writing to disk\xE2\x80\xA6");  // "Writing to disk…"
}

void OnExtractionEnd(HWND dialog, ExtractionEnd end) {
  bool begun = g_transferShown;
  g_transferShown = false;
  ShowBar(dialog, false);
  if (end == END_FINISHED && begun) {
    char text[256];
    FormatFinishedText(text, sizeof text, g_meter.totalBytes, GetTickCount64() - g_meter.beginMs);
    SetProgressText(dialog, text);
  } else {
    SetProgressText(dialog, "");
  }
  bool anyDone = begun && g_meter.doneBytes > 0;
  if (end == END_FAILED)  // red, at where it stopped (full when nothing had come yet)
    SetTaskbarProgress(dialog, TASKBAR_ERROR, anyDone ? g_meter.doneBytes : 1, anyDone ? g_meter.totalBytes : 1);
  else
    SetTaskbarProgress(dialog, TASKBAR_NONE, 0, 0);
  // A long extraction usually ends while the user does something else.
  if (GetForegroundWindow() != dialog) {
    FLASHWINFO flash = {sizeof flash, dialog, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
  }
}

void PostJobText(HWND dialog, const char* utf8) {
  char* copy = _strdup(utf8);
  if (copy && !PostMessageA(dialog, WM_APP_JOB_TEXT, 0, (LPARAM)copy)) free(copy);
}

void OnJobText(HWND dialog, LPARAM text) {
  char* copy = reinterpret_cast<char*>(text);
  SetProgressText(dialog, copy);
  free(copy);
}
