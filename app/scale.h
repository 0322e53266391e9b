// The display's scale. The program is per-monitor DPI aware (app.manifest): the pixel figures it
// computes itself follow the DPI of the window they are for, and the main window is laid out again
// when Windows moves it to a monitor of another scale. The figures are for any thread; the layout
// is the interface thread's.
#pragma once
#include <windows.h>

// Posted by OnDpiChanged to the main dialog, so that the program's own layout runs once Windows has
// scaled the dialog's font and controls.
constexpr UINT WM_APP_SCALE_LAYOUT = WM_APP + 9;

// The DPI `window` is drawn at: its monitor's on Windows 10 1607 and later, the system's before
// (where the program runs system-aware).
UINT WindowDpi(HWND window);
// GetSystemMetrics(index) at `dpi`; the system's figure before Windows 10 1607.
int MetricForDpi(int index, UINT dpi);
// A figure of `pixels` at 96 DPI (100 %), at `dpi`.
int ScaleForDpi(int pixels, UINT dpi);

// WM_DPICHANGED of the main dialog: the window takes the rectangle Windows suggests for the new
// scale, and the program's own layout follows (WM_APP_SCALE_LAYOUT).
void OnDpiChanged(HWND dialog, const RECT* suggested);
// WM_APP_SCALE_LAYOUT: the client area holds the whole template again, and the progress text is
// broken to the control's new width.
void LayOutForScale(HWND dialog);
// Grows the main dialog until its client area holds its template at the dialog's current font (a
// menu bar attached at run time, or one that grew with the scale, takes its height from there).
void FitClientToTemplate(HWND dialog);
