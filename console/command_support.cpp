// What every command uses: the worker it runs its job on, and the wrong command line's message.
#include "command_support.h"

#include "../front_end/front_end.h"
#include "console_output.h"

int WrongCommandLine(const std::string& why, const std::string& command) {
  std::string help = command.empty() ? "kavrel --help" : "kavrel " + command + " --help";
  PrintError((why + "\nSee '" + help + "'.").c_str());
  return 2;
}

void RunWorker(ThreadBody body, void* job) {
  g_workerActive.store(1);
  Thread* worker = StartThread(body, job);
  if (!worker) {
    g_workerActive.store(0);
    PrintError("Error: the job's thread cannot be started");
    return;
  }
  WaitForThread(worker, UINT32_MAX);
  ReleaseThread(worker);
}
