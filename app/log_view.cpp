// Log lines broken to the list's width.
#include "log_view.h"

#include <wchar.h>

#include <vector>

#include "control_text.h"
#include "resource.h"
#include "scale.h"

// A continuation line starts with this; the line's pieces put together without it give the line.
static const wchar_t kIndent[] = L"    ";
// The longest piece: a line longer than this (none of the program's is) goes in several.
static const int kPieceChars = 512;
// Each piece of a wrapped line carries one of these as its item data (other lines carry 0), since
// the sorted list's "Finished Extracting Game" may land between two pieces of a line.
static const LPARAM kFirstPiece = 1, kMorePiece = 2;
// Room kept free at the pieces' right end, at 96 DPI.
static const int kMarginAt96 = 4;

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

// The pieces fit beside the vertical scroll bar, which a long log shows.
int LogPieceWidth(int listWidth, UINT dpi) {
  return listWidth - MetricForDpi(SM_CXVSCROLL, dpi) - ScaleForDpi(kMarginAt96, dpi);
}

int InsertWrappedLogLine(HWND dialog, int position, const wchar_t* line) {
  HWND list = GetDlgItem(dialog, IDC_LOG);
  RECT area;
  GetClientRect(list, &area);
  ControlTextDC text(list);
  const int indentLength = (int)wcslen(kIndent);
  SIZE indent;
  GetTextExtentPoint32W(text.dc(), kIndent, indentLength, &indent);
  const int width = LogPieceWidth(area.right, WindowDpi(list));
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
    LRESULT at = SendMessageW(list, LB_INSERTSTRING, (WPARAM)(position + lines), (LPARAM)piece);
    rest += take;
    restLength -= take;
    if (at >= 0 && (lines > 0 || restLength > 0))
      SendMessageW(list, LB_SETITEMDATA, (WPARAM)at, lines > 0 ? kMorePiece : kFirstPiece);
    lines++;
  } while (restLength > 0);
  return lines;
}

std::wstring LogText(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_LOG);
  const int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
  const size_t indentLength = wcslen(kIndent);
  std::wstring text;
  size_t wrappedEnd = std::wstring::npos;  // where the next piece of the last wrapped line goes
  std::vector<wchar_t> item;
  for (int i = 0; i < count; i++) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0);
    if (length < 0) continue;
    item.assign((size_t)length + 1, 0);
    if (SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)item.data()) < 0) continue;
    const LRESULT kind = SendMessageW(list, LB_GETITEMDATA, (WPARAM)i, 0);
    const wchar_t* piece = item.data();
    if (kind == kMorePiece && wrappedEnd != std::wstring::npos) {
      if (wcsncmp(piece, kIndent, indentLength) == 0) piece += indentLength;
      const size_t pieceLength = wcslen(piece);
      text.insert(wrappedEnd, piece, pieceLength);
      wrappedEnd += pieceLength;
      continue;
    }
    if (!text.empty()) text += L"\r\n";
    text += piece;
    wrappedEnd = kind == kFirstPiece ? text.size() : wrappedEnd;
  }
  return text;
}
