// Writing to standard output and standard error, whether they are consoles, files or pipes.
#include "console_output.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

// How often a progress line goes into a file or a pipe at most.
static const ULONGLONG kPipedProgressIntervalMs = 10000;

static HANDLE g_out, g_err;
static bool g_outIsConsole, g_errIsConsole, g_quiet;
static std::atomic<int> g_outGone{0};
// The progress line's state; the worker thread writes it, and the Ctrl+C handler's thread may
// write an error line meanwhile: one lock keeps the lines whole.
static CRITICAL_SECTION g_lock;
static size_t g_progressShown;     // characters of the progress line now on the console
static ULONGLONG g_pipedProgressMs;
static bool g_pipedProgressAny;

static bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != NULL && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void InitConsoleOutput(bool quiet) {
  InitializeCriticalSection(&g_lock);
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);
  g_err = GetStdHandle(STD_ERROR_HANDLE);
  g_outIsConsole = IsConsole(g_out);
  g_errIsConsole = IsConsole(g_err);
  g_quiet = quiet;
}

// Writes all of `utf8`; false when the handle would not take it.
static bool WriteText(HANDLE h, bool console, const char* utf8, size_t length) {
  if (h == NULL || h == INVALID_HANDLE_VALUE) return false;
  if (length == 0) return true;
  if (console) {
    std::wstring wide(length, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, (int)length, &wide[0], (int)length);
    DWORD written = 0;
    return n > 0 && WriteConsoleW(h, wide.data(), (DWORD)n, &written, NULL);
  }
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(h, utf8, (DWORD)length, &written, NULL) || written == 0) return false;
    utf8 += written;
    length -= written;
  }
  return true;
}

// Takes the progress line off the console, so that another line can be written in its place.
static void ClearProgressLine() {
  if (g_progressShown == 0) return;
  std::string blank = "\r" + std::string(g_progressShown, ' ') + "\r";
  WriteText(g_err, true, blank.data(), blank.size());
  g_progressShown = 0;
}

bool PrintResult(const char* utf8) {
  if (g_outGone.load()) return false;
  std::string line = std::string(utf8) + (g_outIsConsole ? "\r\n" : "\n");
  EnterCriticalSection(&g_lock);
  if (g_outIsConsole) ClearProgressLine();
  bool written = WriteText(g_out, g_outIsConsole, line.data(), line.size());
  LeaveCriticalSection(&g_lock);
  if (!written) g_outGone.store(1);
  return written;
}

bool ResultsGone() { return g_outGone.load() != 0; }

static void WriteError(const std::string& text) {
  EnterCriticalSection(&g_lock);
  ClearProgressLine();
  WriteText(g_err, g_errIsConsole, text.data(), text.size());
  LeaveCriticalSection(&g_lock);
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
  EnterCriticalSection(&g_lock);
  if (g_errIsConsole) {
    size_t shown = Characters(utf8);
    std::string line = "\r" + std::string(utf8);
    if (shown < g_progressShown) line += std::string(g_progressShown - shown, ' ');
    WriteText(g_err, true, line.data(), line.size());
    g_progressShown = shown;
  } else {
    ULONGLONG now = GetTickCount64();
    if (force || !g_pipedProgressAny || now - g_pipedProgressMs >= kPipedProgressIntervalMs) {
      std::string line = std::string(utf8) + "\n";
      WriteText(g_err, false, line.data(), line.size());
      g_pipedProgressMs = now;
      g_pipedProgressAny = true;
    }
  }
  LeaveCriticalSection(&g_lock);
}

void EndProgressText() {
  EnterCriticalSection(&g_lock);
  ClearProgressLine();
  g_pipedProgressAny = false;
  LeaveCriticalSection(&g_lock);
}

bool InputIsConsole() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

void ReadConsoleLine(char* out, size_t size) {
  wchar_t line[256];
  DWORD read = 0;
  out[0] = 0;
  if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), line, 255, &read, NULL)) return;
  while (read > 0 && (line[read - 1] == L'\n' || line[read - 1] == L'\r')) read--;
  line[read] = 0;
  if (!WideCharToMultiByte(CP_UTF8, 0, line, -1, out, (int)size, NULL, NULL)) out[0] = 0;
}
