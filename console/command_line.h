// The console program's command line, read into what each command needs. Pure: no file is looked
// at here, so the rules can be checked with tables.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

enum Command {
  COMMAND_NONE,
  COMMAND_DUMP,
  COMMAND_CHECK,
  COMMAND_VERIFY,
  COMMAND_DATS,
  COMMAND_CONVERT,
  COMMAND_HELP,
  COMMAND_VERSION
};

struct CommandLine {
  Command command = COMMAND_NONE;
  std::string helpFor;  // COMMAND_HELP: the command whose help is asked ("" for the program's)
  // dump and check
  int method = -1;      // index in the method table, or the Auto index; -1 until given
  bool yes = false;
  bool overwrite = false;  // dump, check and convert
  std::string record;   // check: where the record goes ("" for none)
  // verify
  bool json = false;
  // dats
  std::string url;
  // convert: the RVZ's Zstandard level (0: none) and chunk size in bytes; -1 and 0 until given
  int level = -1;
  uint32_t chunkBytes = 0;
  bool quiet = false;
  std::vector<std::string> paths;  // dump: the IMAGE; verify: the PATHs; convert: IN and OUT
  std::string error;  // why the command line is wrong; "" when it is not
};

// Reads the arguments after the program's name (UTF-8).
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// The help of a command ("" for the program's), ending in a line end.
const char* HelpText(const std::string& command);
// Whether a file's `name` ends in `suffix` (".rvz", "-dumpinfo.txt"; lower case), case ignored.
bool EndsIn(const std::string& name, const char* suffix);
