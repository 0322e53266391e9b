// Paths on Linux: bytes, shown as UTF-8, and the natural order a file manager shows them in.
#include "../paths.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "../../text/safe_text.h"

const char kPathSeparator = '/';

bool PathFitsSystem(const char* path) {
  if (strlen(path) >= PATH_MAX) return false;
  for (const char* part = path; *part;) {  // each name at most NAME_MAX bytes
    const char* slash = strchr(part, '/');
    const size_t length = slash ? (size_t)(slash - part) : strlen(part);
    if (length > NAME_MAX) return false;
    part += length + (slash ? 1 : 0);
  }
  return true;
}

const char* LastSeparator(const char* path) { return strrchr(path, '/'); }

void PathToUtf8(const char* path, char* out, size_t size) {
  SafeText text;
  BeginText(&text, out, size);
  PutUtf8(&text, path);
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static unsigned char Folded(char c) { return (unsigned char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Below zero when `a` comes before `b`: runs of digits by their value ("2" before "10", "007" after
// "7" only when all else is equal), everything else byte by byte with ASCII case ignored.
static int CompareNatural(const char* a, const char* b) {
  int zeros = 0;  // the first difference in leading zeros, the last resort
  while (*a && *b) {
    if (IsDigit(*a) && IsDigit(*b)) {
      const char* startA = a;
      const char* startB = b;
      while (*a == '0') a++;
      while (*b == '0') b++;
      const char* digitsA = a;
      const char* digitsB = b;
      while (IsDigit(*a)) a++;
      while (IsDigit(*b)) b++;
      const size_t lengthA = (size_t)(a - digitsA), lengthB = (size_t)(b - digitsB);
      if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
      const int digits = memcmp(digitsA, digitsB, lengthA);
      if (digits != 0) return digits;
      if (!zeros) zeros = (int)(digitsA - startA) - (int)(digitsB - startB);
      continue;
    }
    if (Folded(*a) != Folded(*b)) return Folded(*a) < Folded(*b) ? -1 : 1;
    a++, b++;
  }
  if (*a || *b) return *a ? 1 : -1;
  return zeros;
}

void SortInNameOrder(std::vector<std::string>* paths) {
  auto name = [](const std::string& path) {
    const char* slash = LastSeparator(path.c_str());
    return slash ? slash + 1 : path.c_str();
  };
  std::stable_sort(paths->begin(), paths->end(), [&](const std::string& a, const std::string& b) {
    return CompareNatural(name(a), name(b)) < 0;
  });
}

bool SameFileName(const char* a, const char* b) { return strcmp(a, b) == 0; }

// Relative paths are taken from the current folder; nothing is resolved, so a link in the path
// stays as the user gave it.
int FullPath(const char* path, char* out, size_t size) {
  if (path[0] == '/') return snprintf(out, size, "%s", path) < (int)size;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) return 0;
  const bool root = strcmp(folder, "/") == 0;
  const int n = snprintf(out, size, "%s%s%s", folder, root ? "" : "/", path);
  return n > 0 && (size_t)n < size;
}
