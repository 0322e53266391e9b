// The console program's streams on Windows: UTF-16 to a console, UTF-8 bytes to files and pipes;
// the arguments from the UTF-16 command line; the console control handler for stops.
#include "../console_streams.h"

#include <windows.h>
#include <shellapi.h>

void PrepareStreams() {}

static HANDLE Handle(OutputStream stream) {
  return GetStdHandle(stream == STANDARD_OUTPUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

static bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != NULL && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool StreamIsTerminal(OutputStream stream) { return IsConsole(Handle(stream)); }

bool WriteToStream(OutputStream stream, const char* utf8, size_t length) {
  HANDLE h = Handle(stream);
  if (h == NULL || h == INVALID_HANDLE_VALUE) return false;
  if (length == 0) return true;
  if (IsConsole(h)) {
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

const char* TerminalLineEnd() { return "\r\n"; }

bool InputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

void ReadTerminalLine(char* out, size_t size) {
  wchar_t line[256];
  DWORD read = 0;
  out[0] = 0;
  if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), line, 255, &read, NULL)) return;
  while (read > 0 && (line[read - 1] == L'\n' || line[read - 1] == L'\r')) read--;
  line[read] = 0;
  if (!WideCharToMultiByte(CP_UTF8, 0, line, -1, out, (int)size, NULL, NULL)) out[0] = 0;
}

// The arguments in the system's code page (UTF-8, as the manifest asks), which the ANSI calls take;
// argv would hold them in the console's code page.
std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; i++) {
    char arg[32768];
    if (!WideCharToMultiByte(CP_ACP, 0, wide[i], -1, arg, sizeof arg, NULL, NULL)) arg[0] = 0;
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

static void (*g_onStop)(StopSignal signal);

// Runs on a thread the system makes for it, while the job goes on.
static BOOL WINAPI OnControl(DWORD signal) {
  const bool closing = signal == CTRL_CLOSE_EVENT || signal == CTRL_LOGOFF_EVENT || signal == CTRL_SHUTDOWN_EVENT;
  g_onStop(closing ? STOP_CLOSING : STOP_INTERRUPT);
  return TRUE;
}

void InstallStopHandler(void (*onStop)(StopSignal signal)) {
  g_onStop = onStop;
  SetConsoleCtrlHandler(OnControl, TRUE);
}
