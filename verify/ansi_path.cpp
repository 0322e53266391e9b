// Paths in the ANSI code page: their length as the system counts it, and their text as UTF-8.
#include "ansi_path.h"

#include <shlwapi.h>

#include <algorithm>

#include "safe_text.h"

std::wstring AnsiToWide(const char* ansi) {
  // A length of -1 counts the NUL, so `n` includes it; 0 (failure) and 1 (empty text) both give
  // "".
  int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, NULL, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide((size_t)n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, &wide[0], n);
  // Drops the NUL that the -1 length counted.
  wide.resize((size_t)n - 1);
  return wide;
}

bool PathFitsSystem(const char* path) {
  // MAX_PATH includes the NUL, hence the strict "<"; a character outside the BMP counts as two
  // units.
  return AnsiToWide(path).size() < MAX_PATH;
}

void AnsiToUtf8(const char* ansi, char* out, size_t size) {
  SafeText text;
  // BeginText leaves `out` as "", so a failed conversion still gives an empty, terminated string.
  BeginText(&text, out, size);
  const std::wstring wide = AnsiToWide(ansi);
  PutWide(&text, wide.c_str(), wide.size());
}

void SortInExplorerOrder(std::vector<std::string>* paths) {
  std::vector<std::pair<std::wstring, std::string>> named;
  for (std::string& path : *paths) {
    // Only the part after the last backslash is compared; with no backslash the whole path is the
    // name.
    const size_t slash = path.find_last_of('\\');
    named.push_back({AnsiToWide(path.c_str() + (slash == std::string::npos ? 0 : slash + 1)), std::move(path)});
  }
  // StrCmpLogicalW compares runs of digits by their value; stable_sort keeps paths with equal
  // names in their input order.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return StrCmpLogicalW(a.first.c_str(), b.first.c_str()) < 0; });
  paths->clear();
  for (auto& n : named) paths->push_back(std::move(n.second));
}
