// Writing to standard output and standard error, whether they are terminals, files or pipes.
#include "console_output.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "../platform/clock.h"
#include "../platform/console_streams.h"

// How often a progress line goes into a file or a pipe at most.
static const uint64_t kPipedProgressIntervalMs = 10000;

static bool g_outIsTerminal, g_errIsTerminal, g_quiet;
static std::atomic<int> g_outGone{0};
// The progress line's state; the worker thread writes it, and the stop handler's thread may write
// an error line meanwhile: one lock keeps the lines whole.
static std::mutex g_lock;
static size_t g_progressShown;  // characters of the progress line now on the terminal
static uint64_t g_pipedProgressMs;
static bool g_pipedProgressAny;

void InitConsoleOutput(bool quiet) {
  PrepareStreams();
  g_outIsTerminal = StreamIsTerminal(STANDARD_OUTPUT);
  g_errIsTerminal = StreamIsTerminal(STANDARD_ERROR);
  g_quiet = quiet;
}

// Takes the progress line off the terminal, so that another line can be written in its place.
static void ClearProgressLine() {
  if (g_progressShown == 0) return;
  std::string blank = "\r" + std::string(g_progressShown, ' ') + "\r";
  WriteToStream(STANDARD_ERROR, blank.data(), blank.size());
  g_progressShown = 0;
}

bool PrintResult(const char* utf8) {
  if (g_outGone.load()) return false;
  std::string line = std::string(utf8) + (g_outIsTerminal ? TerminalLineEnd() : "\n");
  bool written;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_outIsTerminal) ClearProgressLine();
    written = WriteToStream(STANDARD_OUTPUT, line.data(), line.size());
  }
  if (!written) g_outGone.store(1);
  return written;
}

bool ResultsGone() { return g_outGone.load() != 0; }

static void WriteError(const std::string& text) {
  std::lock_guard<std::mutex> hold(g_lock);
  ClearProgressLine();
  WriteToStream(STANDARD_ERROR, text.data(), text.size());
}

void PrintError(const char* utf8) {
  std::string text;
  const char* line = utf8;
  do {
    const char* end = strchr(line, '\n');
    size_t length = end ? (size_t)(end - line) : strlen(line);
    text += "kavrel: " + std::string(line, length) + "\n";
    line = end ? end + 1 : nullptr;
  } while (line && *line);
  WriteError(text);
}

void PrintToError(const char* utf8) { WriteError(utf8); }

// How many characters a line of UTF-8 shows as (its code points).
static size_t Characters(const char* utf8) {
  size_t n = 0;
  for (const char* c = utf8; *c; c++)
    if ((*c & 0xC0) != 0x80) n++;
  return n;
}

void ShowProgressText(const char* utf8, bool force) {
  if (g_quiet || !*utf8) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_errIsTerminal) {
    size_t shown = Characters(utf8);
    std::string line = "\r" + std::string(utf8);
    if (shown < g_progressShown) line += std::string(g_progressShown - shown, ' ');
    WriteToStream(STANDARD_ERROR, line.data(), line.size());
    g_progressShown = shown;
  } else {
    uint64_t now = MonotonicMs();
    if (force || !g_pipedProgressAny || now - g_pipedProgressMs >= kPipedProgressIntervalMs) {
      std::string line = std::string(utf8) + "\n";
      WriteToStream(STANDARD_ERROR, line.data(), line.size());
      g_pipedProgressMs = now;
      g_pipedProgressAny = true;
    }
  }
}

void EndProgressText() {
  std::lock_guard<std::mutex> hold(g_lock);
  ClearProgressLine();
  g_pipedProgressAny = false;
}
