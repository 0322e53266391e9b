// What the simulator's self-tests of both faces share: the count of failed checks, bytes as hex,
// a call started on another thread, and the simulator's record read back. Header-only.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

inline int gFailures = 0;

inline void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++gFailures;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

// Starts `call` on a thread of its own and returns once that thread is about to make it, and
// `settleMs` later: the next step then meets the call under way however slowly a busy machine
// started the thread (a fixed sleep alone did not always suffice under Wine).
inline std::thread StartOnThread(std::function<void()> call, int settleMs) {
  std::atomic<bool> started{false};
  std::thread thread([&started, call] {
    started = true;  // the last use of `started`, which lives until it has been seen
    call();
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  return thread;
}

// Each line of the record without its time stamp and thread id.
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
