// Threads on Linux: POSIX threads, so that a worker may end itself with pthread_exit (which
// unwinds its stack) on every way out, as it does with ExitThread on Windows.
#include "../threads.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <atomic>

struct Thread {
  pthread_t id;
  bool joined;
  std::atomic<int>* ended;  // shared with the thread; the last of the two to let go frees it
  std::atomic<int>* holders;
};

struct ThreadStart {
  ThreadBody body;
  void* arg;
  std::atomic<int>* ended;
  std::atomic<int>* holders;
};

static void LetGo(std::atomic<int>* ended, std::atomic<int>* holders) {
  if (holders->fetch_sub(1) == 1) {
    delete ended;
    delete holders;
  }
}

// Runs when the thread ends, by returning or by pthread_exit.
static void MarkEnded(void* param) {
  ThreadStart* start = static_cast<ThreadStart*>(param);
  start->ended->store(1);
  LetGo(start->ended, start->holders);
  delete start;
}

static void* RunBody(void* param) {
  ThreadStart* start = static_cast<ThreadStart*>(param);
  pthread_cleanup_push(MarkEnded, start);
  start->body(start->arg);
  pthread_cleanup_pop(1);
  return nullptr;
}

Thread* StartThread(ThreadBody body, void* arg) {
  auto* ended = new std::atomic<int>(0);
  auto* holders = new std::atomic<int>(2);
  ThreadStart* start = new ThreadStart{body, arg, ended, holders};
  pthread_t id;
  if (pthread_create(&id, nullptr, RunBody, start) != 0) {
    delete start;
    delete ended;
    delete holders;
    return nullptr;
  }
  return new Thread{id, false, ended, holders};
}

int WaitForThread(Thread* thread, uint32_t ms) {
  if (ms == UINT32_MAX) {
    pthread_join(thread->id, nullptr);
    thread->joined = true;
    return 1;
  }
  for (uint32_t waited = 0; !thread->ended->load(); waited += 5) {
    if (waited >= ms) return 0;
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 1;
}

void ReleaseThread(Thread* thread) {
  if (!thread->joined) pthread_detach(thread->id);
  LetGo(thread->ended, thread->holders);
  delete thread;
}

void EndThisThread() { pthread_exit(nullptr); }
