// ANSI text to UTF-16.
#include "wide_text.h"

#include <windows.h>

std::wstring AnsiToWide(const char* ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, NULL, 0);
  // n counts the terminator: 1 means empty input and 0 a failed conversion, and both give an empty
  // string.
  if (n <= 1) return std::wstring();
  std::wstring wide((size_t)n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, &wide[0], n);
  wide.resize((size_t)n - 1);
  return wide;
}
