// The console program's streams on Linux: UTF-8 bytes on both streams, argv as it is, and SIGINT,
// SIGTERM and SIGHUP as stops.
#include "../console_streams.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

void PrepareStreams() { signal(SIGPIPE, SIG_IGN); }

static int Descriptor(OutputStream stream) { return stream == STANDARD_OUTPUT ? STDOUT_FILENO : STDERR_FILENO; }

bool StreamIsTerminal(OutputStream stream) { return isatty(Descriptor(stream)) == 1; }

bool WriteToStream(OutputStream stream, const char* utf8, size_t length) {
  const int fd = Descriptor(stream);
  while (length > 0) {
    ssize_t n = write(fd, utf8, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    utf8 += n;
    length -= (size_t)n;
  }
  return true;
}

const char* TerminalLineEnd() { return "\n"; }

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// Read byte by byte, so that nothing typed after the line is taken from standard input.
void ReadTerminalLine(char* out, size_t size) {
  size_t n = 0;
  for (;;) {
    char c;
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    if (n + 1 < size) out[n++] = c;
  }
  while (n > 0 && out[n - 1] == '\r') n--;
  if (size > 0) out[n] = 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

static void (*g_onStop)(StopSignal signal);
static sigset_t g_stopSignals;

// The signals are blocked in every thread and taken here, one at a time, so the handler may do
// what any thread does (lock, write to the adapter, wait).
static void* WatchSignals(void*) {
  for (;;) {
    int signal = 0;
    if (sigwait(&g_stopSignals, &signal) != 0) continue;
    g_onStop(STOP_INTERRUPT);  // the process goes on until the job has ended: no closing to hurry
  }
  return nullptr;
}

void InstallStopHandler(void (*onStop)(StopSignal signal)) {
  static bool installed = false;
  g_onStop = onStop;
  if (installed) return;
  installed = true;
  sigemptyset(&g_stopSignals);
  sigaddset(&g_stopSignals, SIGINT);
  sigaddset(&g_stopSignals, SIGTERM);
  sigaddset(&g_stopSignals, SIGHUP);
  // Threads made from here on inherit the mask; the workers start after this.
  pthread_sigmask(SIG_BLOCK, &g_stopSignals, nullptr);
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, WatchSignals, nullptr) == 0) pthread_detach(watcher);
}
