// The one background job at a time: an extraction, the verification or the conversion of image
// files, or the download of Redump's DATs. Each runs on a worker thread of its own; g_workerActive (front_end.h)
// is set while any of them exists, and g_workerKind says which.
#pragma once
#include <windows.h>
#include <atomic>

#include "../platform/threads.h"

enum WorkerKind {
  WORKER_EXTRACT = 1,
  WORKER_VERIFY = 2,
  WORKER_DATS = 3,
  WORKER_CONVERT = 4,
};

// Which job the running worker does; meaningful only while g_workerActive is set. Written by the
// interface thread before the worker starts.
extern std::atomic<int> g_workerKind;

// Interface thread. Starts `body` with `job` as the one worker; `prepare`, when given, fills the
// job first, once no other worker runs (the method chosen, say). When a worker runs already, an
// extraction request is ignored (as "Extract DVD" always was); any other job is refused with a box
// that names the running one. Returns 1 when the worker was started.
int StartWorker(HWND dialog, WorkerKind kind, ThreadBody body, void* job,
                void (*prepare)(HWND dialog) = nullptr);
