// The console program's commands. Each runs its job on a worker thread, waits for it and returns
// the process's exit code: 0 done, 1 failed or stopped, 2 a wrong command line. Main thread.
#pragma once
#include "../platform/threads.h"
#include "command_line.h"

int RunDump(const CommandLine& line);
int RunCheck(const CommandLine& line);
int RunVerify(const CommandLine& line);
int RunDats(const CommandLine& line);
int RunConvert(const CommandLine& line);

// A wrong command line: what was wrong and where help is, on standard error. Returns 2.
int WrongCommandLine(const std::string& why, const std::string& command);

// Runs `body` with `job` as the one worker and waits until it has ended.
void RunWorker(ThreadBody body, void* job);
