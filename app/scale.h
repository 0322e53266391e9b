// The display's scale: the pixel figures the program computes itself follow the DPI of the window
// they are for. Any thread.
#pragma once
#include <windows.h>

// The DPI `window` is drawn at: its monitor's on Windows 10 1607 and later, the system's before
// (where the program runs system-aware).
UINT WindowDpi(HWND window);
// GetSystemMetrics(index) at `dpi`; the system's figure before Windows 10 1607.
int MetricForDpi(int index, UINT dpi);
// A figure of `pixels` at 96 DPI (100 %), at `dpi`.
int ScaleForDpi(int pixels, UINT dpi);
