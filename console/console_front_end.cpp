// The console program's front end. Its functions run on the worker thread (and the adapter link's
// on the main thread while it connects); the stop handler runs on a thread the system makes for it.
#include "console_front_end.h"

#include <stdio.h>

#include <atomic>
#include <string>

#include "../adapter/adapter.h"
#include "../extract/extract.h"
#include "../platform/clock.h"
#include "../report/progress_meter.h"
#include "../platform/console_streams.h"
#include "console_output.h"

// How long the handler of a closed console window waits for the job to end: the system ends the
// process five seconds after it asked.
static const uint64_t kCloseWaitMs = 4500;

static bool g_answerYes;
static bool g_logToOutput = true;
static std::atomic<int> g_end{0};
static std::atomic<int> g_stopRequestedByUser{0};

// The progress figures: worker thread only.
static ProgressMeter g_meter;

void StartConsoleJob(bool answerYes, bool logToOutput) {
  g_answerYes = answerYes;
  g_logToOutput = logToOutput;
  g_end.store(0);
}

ExtractionEnd ConsoleJobEnd() {
  int end = g_end.load();
  return end ? (ExtractionEnd)end : END_FAILED;
}

// A verification whose standard output went away stops: nobody reads its lines any more. An
// extraction goes on (it does not read g_cancelWork): the image and its record are what count.
static int ConsoleLogLine(int, const char* utf8) {
  if (g_logToOutput && !PrintResult(utf8)) g_cancelWork.store(1);
  return 1;
}

static void ConsoleClearLog() {}

static void ConsoleProgressBegin(uint64_t totalBytes, int images) {
  BeginMeter(&g_meter, MonotonicMs(), totalBytes, images);
}

static void ConsoleProgress(uint64_t doneBytes, uint32_t resends, int image) {
  UpdateMeter(&g_meter, MonotonicMs(), doneBytes, image);
  char text[256];
  FormatMeterText(g_meter, resends, text, sizeof text);
  ShowProgressText(text);
}

static void ConsoleWritingToDisk() { ShowProgressText("Writing to disk\xE2\x80\xA6", true); }

static void ConsoleJobText(const char* utf8) {
  if (*utf8)
    ShowProgressText(utf8, true);
  else
    EndProgressText();
}

static void ConsoleEnd(ExtractionEnd end) {
  EndProgressText();
  g_end.store(end);
}

// The Wrong Disc question: --yes answers it; at a console the user does; else the answer is No.
static int Ask(const char* text, const char* caption) {
  std::string question = std::string(caption) + ": " + text;
  if (g_answerYes) {
    PrintError((question + "\n--yes: Yes").c_str());
    return BOX_YES;
  }
  if (!InputIsTerminal() || g_stopRequestedByUser.load()) {
    PrintError((question + "\nNo (standard input is no console; --yes answers Yes)").c_str());
    return BOX_NO;
  }
  PrintToError(("kavrel: " + question + " [y/N] ").c_str());
  char answer[64];
  ReadTerminalLine(answer, sizeof answer);
  return (answer[0] == 'y' || answer[0] == 'Y') && !g_stopRequestedByUser.load() ? BOX_YES : BOX_NO;
}

static int ConsoleBox(const char* text, const char* caption, unsigned style, BoxOwner) {
  if ((style & BOX_TYPE_MASK) == BOX_YES_NO) return Ask(text, caption);
  // Box texts are in the system's code page: UTF-8 (on Windows, as the manifest makes it).
  PrintError(*caption ? (std::string(caption) + ": " + text).c_str() : text);
  return BOX_OK_PRESSED;
}

// The adapter failed: its box was printed; the job takes its own failure path, quietly.
static void ConsoleDeviceFailed() { g_appEnding.store(1); }

static void ConsoleMethodChanged(int) {}

// The console program always hands the extraction its path.
static ImageChoice ConsoleChooseImage(char*, size_t, bool) { return IMAGE_CANCELLED; }

const FrontEnd kConsoleFrontEnd = {
    ConsoleLogLine, ConsoleClearLog,  ConsoleProgressBegin, ConsoleProgress,      ConsoleWritingToDisk, ConsoleJobText,
    ConsoleEnd,     ConsoleBox,       ConsoleDeviceFailed,  ConsoleMethodChanged, ConsoleChooseImage,
    "kavrel dats",
};

// Runs on a thread of its own, while the job goes on.
static void OnStopSignal(StopSignal signal) {
  g_stopRequestedByUser.store(1);
  g_cancelWork.store(1);
  if (g_connected.load()) RequestStop();
  // After a close, a logoff or a shutdown the process ends when this returns: the job ends first,
  // the console told to stop and the adapter closed.
  if (signal == STOP_CLOSING) {
    const uint64_t start = MonotonicMs();
    while (g_workerActive.load() && MonotonicMs() - start < kCloseWaitMs) SleepMs(20);
    CloseAdapter();
    WaitForAdapterClosed(500);
  }
}

void InstallConsoleStopHandler() { InstallStopHandler(OnStopSignal); }

bool StopWasRequested() { return g_stopRequestedByUser.load() != 0; }
