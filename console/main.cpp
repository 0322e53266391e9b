// kavrel (kavrel.exe on Windows): the tool from the command line, for scripts, schedulers and front
// ends. It reads the command line, hands the job to the same workers the window uses, with its own
// front end, and exits with a code a script can test. Main thread; each job runs on a worker thread.
#include <string>
#include <vector>

#include "../front_end/front_end.h"
#include "../platform/console_streams.h"
#include "command_line.h"
#include "command_support.h"
#include "commands.h"
#include "console_front_end.h"
#include "console_output.h"
#include "version.h"

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(ProgramArguments(argc, argv));
  InitConsoleOutput(line.quiet);
  SetFrontEnd(&kConsoleFrontEnd);
  static const char* const kNames[] = {"", "dump", "check", "verify", "dats", "convert", "", ""};
  if (!line.error.empty()) return WrongCommandLine(line.error, kNames[line.command]);
  switch (line.command) {
    case COMMAND_HELP: {
      std::string help = HelpText(line.helpFor);
      help.pop_back();  // its last line end: PrintResult ends the line
      PrintResult(help.c_str());
      return 0;
    }
    case COMMAND_VERSION:
      PrintResult(KAVREL_NAME_TEXT " " KAVREL_VERSION_TEXT);
      return 0;
    case COMMAND_DUMP:
      return RunDump(line);
    case COMMAND_CHECK:
      return RunCheck(line);
    case COMMAND_VERIFY:
      return RunVerify(line);
    case COMMAND_DATS:
      return RunDats(line);
    case COMMAND_CONVERT:
      return RunConvert(line);
    default:
      return WrongCommandLine("no command given", "");
  }
}
