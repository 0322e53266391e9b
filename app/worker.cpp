// Starting the one worker. Interface thread.
#include "worker.h"

#include "app.h"
#include "progress.h"

std::atomic<int> g_workerKind{0};

static const char* RunningJob() {
  switch (g_workerKind.load()) {
    case WORKER_VERIFY:
      return "An image is being verified.";
    case WORKER_DATS:
      return "Redump's DATs are being downloaded.";
    case WORKER_CONVERT:
      return "An image is being converted.";
    default:
      return "An extraction is running.";
  }
}

int StartWorker(HWND dialog, WorkerKind kind, ThreadBody body, void* job, void (*prepare)(HWND)) {
  if (g_workerActive.load()) {
    if (kind != WORKER_EXTRACT) {
      char text[160];
      wsprintfA(text, "%s Wait until it ends, or press \"Stop Extract\".", RunningJob());
      MessageBoxA(dialog, text, "Busy", MB_ICONINFORMATION);
    }
    return 0;
  }
  // The flag is set before the thread exists, so a second press finds it set.
  g_workerActive.store(1);
  g_workerKind.store(kind);
  g_cancelWork.store(0);
  if (prepare) prepare(dialog);
  ClearProgress(dialog);
  Thread* worker = StartThread(body, job);
  if (!worker) {
    g_workerActive.store(0);
    ExitThread(1);
  }
  ReleaseThread(worker);  // nothing waits for the worker
  return 1;
}
