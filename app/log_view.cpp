// Log lines broken to the list's width.
#include "log_view.h"

#include <wchar.h>

#include "control_text.h"
#include "resource.h"

// A continuation line starts with this; the line's pieces put together without it give the line.
static const wchar_t kIndent[] = L"    ";
// The longest piece: a line longer than this (none of the program's is) goes in several.
static const int kPieceChars = 512;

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

int InsertWrappedLogLine(HWND dialog, int position, const wchar_t* line) {
  HWND list = GetDlgItem(dialog, IDC_LOG);
  RECT area;
  GetClientRect(list, &area);
  ControlTextDC text(list);
  const int indentLength = (int)wcslen(kIndent);
  SIZE indent;
  GetTextExtentPoint32W(text.dc(), kIndent, indentLength, &indent);
  // The pieces fit beside the vertical scroll bar, which a long log shows.
  const int width = area.right - GetSystemMetrics(SM_CXVSCROLL) - 4;
  const int wrapWidth = width - indent.cx;
  int lines = 0;
  const wchar_t* rest = line;
  int restLength = (int)wcslen(line);
  do {
    wchar_t piece[kPieceChars + sizeof kIndent / sizeof kIndent[0]];
    int take = FittingLength(text.dc(), rest, restLength, lines > 0 ? wrapWidth : width, wrapWidth);
    if (take > kPieceChars) take = kPieceChars;
    int indented = lines > 0 ? indentLength : 0;
    wmemcpy(piece, kIndent, indented);
    wmemcpy(piece + indented, rest, take);
    piece[indented + take] = 0;
    SendMessageW(list, LB_INSERTSTRING, (WPARAM)(position + lines), (LPARAM)piece);
    rest += take;
    restLength -= take;
    lines++;
  } while (restLength > 0);
  return lines;
}
