// The simulator's record as its self-tests read it back: each line without its time stamp and
// thread id. Header-only, for the self-tests of both faces.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> ReadRecordLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  char line[600];
  while (std::fgets(line, sizeof line, f)) {
    double ms;
    unsigned long tid;
    int skip = 0;
    if (std::sscanf(line, "%lf t%lx %n", &ms, &tid, &skip) != 2 || skip == 0) {
      lines.push_back(std::string("MALFORMED ") + line);
      continue;
    }
    std::string text(line + skip);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(text);
  }
  std::fclose(f);
  return lines;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}
