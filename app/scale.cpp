// The display's scale in figures: the DPI a window is drawn at and what follows from it. Any thread.
#include "scale.h"

// Windows 10 1607 and later only: bound at run time, so that the program starts on older Windows.
template <typename F>
static F User32Function(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi) return dpi;
  }
  HDC screen = GetDC(NULL);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(NULL, screen);
  return dpi > 0 ? (UINT)dpi : USER_DEFAULT_SCREEN_DPI;
}

int MetricForDpi(int index, UINT dpi) {
  static const auto getSystemMetricsForDpi = User32Function<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  return getSystemMetricsForDpi ? getSystemMetricsForDpi(index, dpi) : GetSystemMetrics(index);
}

int ScaleForDpi(int pixels, UINT dpi) { return MulDiv(pixels, (int)dpi, USER_DEFAULT_SCREEN_DPI); }
