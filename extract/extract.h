// The extraction worker and the stop command: what the window and the console program may use of
// the extraction.
#pragma once
#include <atomic>

#include "../platform/paths.h"

// Nonzero while the packet loop may go on. Set by the worker when the packet loop starts, unless a
// stop came before it; cleared by RequestStop and by the worker when the save dialog is cancelled.
extern std::atomic<int> g_transferRunning;
// Nonzero once a stop was requested for the current extraction: its handshake, its packet loop and
// its restarts end as stopped, and no command starts the console after it. Set by RequestStop (the
// window's interface thread, the console's stop handler); cleared by whoever starts an extraction,
// before its worker exists (the console program runs one per process: it starts cleared).
extern std::atomic<int> g_stopRequested;

// What an extraction is asked to do; filled by whoever starts the worker, read by the worker only.
struct ExtractJob {
  int method;        // index in kExtractMethods, or METHOD_AUTO; -1 when none was chosen
  bool checkOnly;    // the disc is read and checked as for an image, but no image is written
  bool choosePath;   // the front end asks for `path` (the save dialog)
  char path[PATH_BYTES];  // the image; with checkOnly the record ("": none is written)
};

// Body of the extraction worker; the argument is the ExtractJob, which must outlive the thread.
// Ends its thread (EndThisThread) on every path, after releasing everything and clearing
// g_workerActive; the front end's end call says how it ended.
void ExtractThread(void* job);

// Stops the running extraction: purges the adapter, sends BYTE_STOP and sets g_stopRequested. Any
// thread but the worker's, while the adapter is connected.
void RequestStop();

// Formats a line and inserts it into the log at `position` (0 = top).
void LogInsert(int position, const char* format, ...);
