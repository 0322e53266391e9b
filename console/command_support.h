// What every command of the console program uses: its job run on the one worker thread, and the
// message of a wrong command line. main.cpp and the commands sit on it. Main thread.
#pragma once
#include <string>

#include "../platform/threads.h"

// A wrong command line: what was wrong and where help is, on standard error. Returns 2.
int WrongCommandLine(const std::string& why, const std::string& command);

// Runs `body` with `job` as the one worker and waits until it has ended.
void RunWorker(ThreadBody body, void* job);
