// Log lines of an extraction. Called on the worker: the insert is sent to the dialog's list box,
// and returns once the interface thread has carried it out.
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include "../app/app.h"
#include "../app/resource.h"
#include "extract.h"

void LogInsert(HWND dialog, int position, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_textBuf, sizeof g_textBuf, format, args);
  va_end(args);
  SendDlgItemMessageA(dialog, IDC_LOG, LB_INSERTSTRING, (WPARAM)position, (LPARAM)g_textBuf);
}

// A continuation line starts with this; the line's pieces put together without it give the line.
static const wchar_t kIndent[] = L"    ";

// How many characters of `text` go on a line of `width` pixels: up to the last space that fits,
// unless the word after it would not fit a continuation line (`wrapWidth`) either, as a checksum
// would not; then as many as fit.
static int FittingLength(HDC dc, const wchar_t* text, int length, int width, int wrapWidth) {
  int fit = 0;
  SIZE extent;
  if (!GetTextExtentExPointW(dc, text, length, width, &fit, NULL, &extent) || fit >= length) return length;
  if (fit < 1) return 1;
  int space = fit;
  while (space > 0 && text[space - 1] != L' ') space--;
  if (space == 0) return fit;
  int wordEnd = space;
  while (wordEnd < length && text[wordEnd] != L' ') wordEnd++;
  GetTextExtentPoint32W(dc, text + space, wordEnd - space, &extent);
  return extent.cx <= wrapWidth ? space : fit;
}

int LogInsertText(HWND dialog, int position, const char* utf8) {
  // Wide, so that a title in any script shows as it is, whatever the system's code page.
  wchar_t line[512];
  if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, line, sizeof line / sizeof line[0])) return 0;
  // The list has no horizontal scroll bar: a line wider than the list is broken into pieces
  // that fit beside the vertical scroll bar, each after the first indented.
  HWND list = GetDlgItem(dialog, IDC_LOG);
  RECT area;
  GetClientRect(list, &area);
  HDC dc = GetDC(list);
  HGDIOBJ oldFont = SelectObject(dc, (HFONT)SendMessageW(list, WM_GETFONT, 0, 0));
  const int indentLength = (int)wcslen(kIndent);
  SIZE indent;
  GetTextExtentPoint32W(dc, kIndent, indentLength, &indent);
  const int width = area.right - GetSystemMetrics(SM_CXVSCROLL) - 4;
  const int wrapWidth = width - indent.cx;
  int lines = 0;
  const wchar_t* rest = line;
  int restLength = (int)wcslen(line);
  do {
    wchar_t piece[sizeof line / sizeof line[0] + 8];
    int take = FittingLength(dc, rest, restLength, lines > 0 ? wrapWidth : width, wrapWidth);
    int indented = lines > 0 ? indentLength : 0;
    wmemcpy(piece, kIndent, indented);
    wmemcpy(piece + indented, rest, take);
    piece[indented + take] = 0;
    SendMessageW(list, LB_INSERTSTRING, (WPARAM)(position + lines), (LPARAM)piece);
    rest += take;
    restLength -= take;
    lines++;
  } while (restLength > 0);
  SelectObject(dc, oldFont);
  ReleaseDC(list, dc);
  return lines;
}
