// Threads on Windows. A worker ends itself with ExitThread(1) on every way out.
#include "../threads.h"

#include <windows.h>

struct Thread {
  HANDLE handle;
};

// What the new thread runs; it frees this before it runs the body.
struct ThreadStart {
  ThreadBody body;
  void* arg;
};

static DWORD WINAPI RunBody(LPVOID param) {
  ThreadStart start = *static_cast<ThreadStart*>(param);
  delete static_cast<ThreadStart*>(param);
  start.body(start.arg);
  return 1;
}

Thread* StartThread(ThreadBody body, void* arg) {
  ThreadStart* start = new ThreadStart{body, arg};
  HANDLE handle = CreateThread(NULL, 0, RunBody, start, 0, NULL);
  if (!handle) {
    delete start;
    return nullptr;
  }
  return new Thread{handle};
}

int WaitForThread(Thread* thread, uint32_t ms) {
  return WaitForSingleObject(thread->handle, ms == UINT32_MAX ? INFINITE : ms) == WAIT_OBJECT_0;
}

void ReleaseThread(Thread* thread) {
  CloseHandle(thread->handle);
  delete thread;
}

void EndThisThread() { ExitThread(1); }
