// The console program's commands, which main.cpp runs. Each runs its job on a worker thread, waits
// for it and returns the process's exit code: 0 done, 1 failed or stopped, 2 a wrong command line.
// Main thread.
#pragma once
#include "command_line.h"

int RunDump(const CommandLine& line);
int RunCheck(const CommandLine& line);
int RunVerify(const CommandLine& line);
int RunDats(const CommandLine& line);
int RunConvert(const CommandLine& line);
