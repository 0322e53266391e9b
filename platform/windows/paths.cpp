// Paths in the ANSI code page (UTF-8 under the manifest): their length as the system counts it,
// their text as UTF-8, and Explorer's name order.
#include "../paths.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>

#include "../../text/safe_text.h"
#include "wide_text.h"

const char kPathSeparator = '\\';

// MAX_PATH limits UTF-16 units rather than bytes, so the path is measured after conversion; a
// UTF-8 byte count would overstate non-ASCII names. It must be strictly less because MAX_PATH
// includes the terminator.
bool PathFitsSystem(const char* path) { return AnsiToWide(path).size() < MAX_PATH; }

// Both separators count and the later one wins; null comes back when the path has neither.
const char* LastSeparator(const char* path) {
  const char* back = strrchr(path, '\\');
  const char* forward = strrchr(path, '/');
  return forward > back ? forward : back;
}

void PathToUtf8(const char* path, char* out, size_t size) {
  SafeText text;
  BeginText(&text, out, size);
  const std::wstring wide = AnsiToWide(path);
  PutWide(&text, wide.c_str(), wide.size());
}

void SortInNameOrder(std::vector<std::string>* paths) {
  std::vector<std::pair<std::wstring, std::string>> named;
  for (std::string& path : *paths) {
    const char* slash = LastSeparator(path.c_str());
    // The sort key is only the file name, in UTF-16 because StrCmpLogicalW takes wide text; the
    // path itself is moved into the pair and moved back afterwards.
    named.push_back({AnsiToWide(slash ? slash + 1 : path.c_str()), std::move(path)});
  }
  // StrCmpLogicalW compares runs of digits as numbers, so "disc2" sorts before "disc10"; the
  // stable sort keeps the input order of names it deems equal.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return StrCmpLogicalW(a.first.c_str(), b.first.c_str()) < 0; });
  paths->clear();
  for (auto& n : named) paths->push_back(std::move(n.second));
}

bool SameFileName(const char* a, const char* b) {
  // The -1 lengths compare whole terminated strings; the invariant locale keeps the result the
  // same whatever the user's locale.
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

int FullPath(const char* path, char* out, size_t size) {
  // On success GetFullPathNameA returns the length without the terminator. When the buffer is too
  // small it returns the size needed with the terminator, so n < size means the path fit, and 0
  // means failure.
  DWORD n = GetFullPathNameA(path, (DWORD)size, out, NULL);
  return n > 0 && n < size;
}
