// Measuring text as a control shows it: a device context of the control with the control's own
// font selected, given back when it goes out of scope. Any thread.
#pragma once
#include <windows.h>

class ControlTextDC {
 public:
  explicit ControlTextDC(HWND control)
      : control_(control), dc_(GetDC(control)), oldFont_(SelectObject(dc_, (HFONT)SendMessageW(control, WM_GETFONT, 0, 0))) {}
  ~ControlTextDC() {
    SelectObject(dc_, oldFont_);
    ReleaseDC(control_, dc_);
  }
  ControlTextDC(const ControlTextDC&) = delete;
  ControlTextDC& operator=(const ControlTextDC&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND control_;
  HDC dc_;
  HGDIOBJ oldFont_;
};
