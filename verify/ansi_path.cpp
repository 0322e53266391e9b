// Paths in the ANSI code page: their length as the system counts it, and their text as UTF-8.
#include "ansi_path.h"

#include "safe_text.h"

std::wstring AnsiToWide(const char* ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, NULL, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide((size_t)n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, &wide[0], n);
  wide.resize((size_t)n - 1);
  return wide;
}

bool PathFitsSystem(const char* path) {
  return AnsiToWide(path).size() < MAX_PATH;
}

void AnsiToUtf8(const char* ansi, char* out, size_t size) {
  SafeText text;
  BeginText(&text, out, size);
  const std::wstring wide = AnsiToWide(ansi);
  PutWide(&text, wide.c_str(), wide.size());
}
