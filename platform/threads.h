// Threads of the program's own: the workers a program starts, and ways for a thread to end itself.
// Locks and the hashing threads use standard C++ (std::mutex, std::thread), which serves on both.
#pragma once
#include <stdint.h>

struct Thread;
typedef void (*ThreadBody)(void* arg);

// Starts `body(arg)` on a new thread; null when the system cannot make one.
Thread* StartThread(ThreadBody body, void* arg);
// Waits up to `ms` for the thread to end (UINT32_MAX: for ever); 1 when it has ended.
int WaitForThread(Thread* thread, uint32_t ms);
// Forgets the thread (ended or not) and frees what the handle holds.
void ReleaseThread(Thread* thread);
// Ends the calling thread, which StartThread made, at once: a worker's every way out.
[[noreturn]] void EndThisThread();
