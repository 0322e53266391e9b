// The one background job at a time: an extraction, the verification of an image file, or the
// download of Redump's DATs. Each runs on a worker thread of its own; g_workerActive (app.h) is
// set while any of them exists, and g_workerKind says which.
#pragma once
#include <windows.h>
#include <atomic>

enum WorkerKind {
  WORKER_EXTRACT = 1,
  WORKER_VERIFY = 2,
  WORKER_DATS = 3,
};

// Which job the running worker does; meaningful only while g_workerActive is set. Written by the
// interface thread before the worker starts.
extern std::atomic<int> g_workerKind;
// Set by "Stop Extract" while a verification or a download runs; that worker tests it between
// its steps and ends. Cleared by StartWorker.
extern std::atomic<int> g_cancelWork;

// Interface thread. Starts `body` with the dialog's handle as the one worker. When a worker runs
// already, an extraction request is ignored (as "Extract DVD" always was); any other job is refused
// with a box that names the running one. Returns 1 when the worker was started.
int StartWorker(HWND dialog, WorkerKind kind, LPTHREAD_START_ROUTINE body);

// A box of a worker; returns the button pressed. Once the application is ending the box would
// vanish with the process at any moment, so none is shown then (0). Worker threads.
int WorkerBox(HWND owner, const char* text, const char* caption, UINT style);
