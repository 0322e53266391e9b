// The console program's command line.
#include "command_line.h"

#include "../extract/protocol.h"

static const struct {
  const char* name;
  int method;
} kMethods[] = {
    {"auto", METHOD_AUTO},
    {"gamecube", 0},
    {"wii", 1},
    {"wii-dual-layer", 2},
};

static const char kProgramHelp[] =
    "Usage: kavrel COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  dump IMAGE      extract the disc in the console into IMAGE, and its record beside it\n"
    "  check           read and check the disc in the console without saving an image\n"
    "  verify PATH...  check image files against their records and Redump's DATs; writes nothing\n"
    "  dats            download Redump's GameCube and Wii DATs\n"
    "\n"
    "  kavrel --version   the program's name and version\n"
    "  kavrel COMMAND --help   how to use a command\n"
    "\n"
    "Results go to standard output, progress and errors to standard error.\n"
    "Exit codes: 0 done, 1 the job failed or was stopped (or an image is bad), 2 a wrong command line.\n";

static const char kDumpHelp[] =
    "Usage: kavrel dump [--method auto|gamecube|wii|wii-dual-layer] [--yes] [--overwrite] [--quiet] IMAGE\n"
    "\n"
    "Connects to the adapter, extracts the disc into IMAGE and writes IMAGE's record\n"
    "(<name>-dumpinfo.txt) beside it. The log's lines go to standard output.\n"
    "\n"
    "  --method M    how to read the disc; auto (the default) finds it from the disc\n"
    "  --yes         a disc of another kind than --method says is extracted again with the\n"
    "                method that fits it (without it the question is asked at the console,\n"
    "                or answered No when standard input is no console)\n"
    "  --overwrite   replace IMAGE when it exists (otherwise it is refused)\n"
    "  --quiet       no progress on standard error\n";

static const char kCheckHelp[] =
    "Usage: kavrel check [--method auto|gamecube|wii|wii-dual-layer] [--yes] [--overwrite] [--quiet]\n"
    "                    [--record FILE]\n"
    "\n"
    "Connects to the adapter and reads the whole disc as dump does, with the same checksums and\n"
    "Redump verdict, but writes no image, not even a temporary one. The log's lines go to\n"
    "standard output.\n"
    "\n"
    "  --record FILE  write the disc's record into FILE (without it, nothing is written)\n"
    "  --method, --yes, --overwrite (of FILE), --quiet: as for dump\n";

static const char kVerifyHelp[] =
    "Usage: kavrel verify [--json] [--quiet] PATH...\n"
    "\n"
    "Checks each image against its record and Redump's DATs, one line each, then a summary\n"
    "line. A PATH is a file, a wildcard (*.iso) or a folder (every file in it but the dump\n"
    "records; not its subfolders). Nothing is written.\n"
    "\n"
    "  --json    one JSON object per image and line (keys: file, size, crc32, md5, sha1,\n"
    "            verdict, title, record, record_date, record_changed, error); no summary\n"
    "  --quiet   no progress on standard error\n"
    "\n"
    "Exit code 1 when an image is a bad dump, changed since its record or unreadable.\n";

static const char kDatsHelp[] =
    "Usage: kavrel dats [--url URL] [--quiet]\n"
    "\n"
    "Downloads Redump's GameCube and Wii DATs into the folder both programs read them from,\n"
    "and prints a line for each DAT installed. A DAT replaces its system's older one only\n"
    "once it is whole and checked.\n"
    "\n"
    "  --url URL   the address the DATs are under, ending in /datfile/ (as KAVREL_REDUMP_URL)\n"
    "  --quiet     no progress on standard error\n";

const char* HelpText(const std::string& command) {
  if (command == "dump") return kDumpHelp;
  if (command == "check") return kCheckHelp;
  if (command == "verify") return kVerifyHelp;
  if (command == "dats") return kDatsHelp;
  return kProgramHelp;
}

static bool Wrong(CommandLine* line, const std::string& why) {
  line->error = why;
  return false;
}

// One option of the command; `i` moves past a value it takes. False when it is wrong.
static bool ReadOption(CommandLine* line, const std::vector<std::string>& args, size_t* i) {
  const std::string& arg = args[*i];
  const Command c = line->command;
  if (arg == "--quiet") {
    line->quiet = true;
  } else if (arg == "--method" && (c == COMMAND_DUMP || c == COMMAND_CHECK)) {
    if (++*i >= args.size()) return Wrong(line, "--method needs a value: auto, gamecube, wii or wii-dual-layer");
    line->method = -1;
    for (const auto& m : kMethods)
      if (args[*i] == m.name) line->method = m.method;
    if (line->method < 0)
      return Wrong(line, "unknown --method value '" + args[*i] + "' (auto, gamecube, wii or wii-dual-layer)");
  } else if (arg == "--yes" && (c == COMMAND_DUMP || c == COMMAND_CHECK)) {
    line->yes = true;
  } else if (arg == "--overwrite" && (c == COMMAND_DUMP || c == COMMAND_CHECK)) {
    line->overwrite = true;
  } else if (arg == "--record" && c == COMMAND_CHECK) {
    if (++*i >= args.size() || args[*i].empty() || args[*i].rfind("--", 0) == 0)
      return Wrong(line, "--record needs a FILE");
    line->record = args[*i];
  } else if (arg == "--json" && c == COMMAND_VERIFY) {
    line->json = true;
  } else if (arg == "--url" && c == COMMAND_DATS) {
    if (++*i >= args.size() || args[*i].empty() || args[*i].rfind("--", 0) == 0)
      return Wrong(line, "--url needs an address");
    line->url = args[*i];
  } else {
    return Wrong(line, "unknown option '" + arg + "'");
  }
  return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) {
    line.error = "no command given";
    return line;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    line.command = COMMAND_HELP;
    if (first == "help" && args.size() > 1) line.helpFor = args[1];
    return line;
  }
  if (first == "--version") {
    line.command = COMMAND_VERSION;
    return line;
  }
  if (first == "dump")
    line.command = COMMAND_DUMP;
  else if (first == "check")
    line.command = COMMAND_CHECK;
  else if (first == "verify")
    line.command = COMMAND_VERIFY;
  else if (first == "dats")
    line.command = COMMAND_DATS;
  else {
    line.error = "unknown command '" + first + "'";
    return line;
  }
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      line.helpFor = first;
      line.command = COMMAND_HELP;
      line.error.clear();
      return line;
    }
    if (!line.error.empty()) continue;  // a later --help still counts
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      ReadOption(&line, args, &i);
    } else {
      line.paths.push_back(arg);
    }
  }
  if (!line.error.empty()) return line;
  if (line.method < 0) line.method = METHOD_AUTO;
  if (line.command == COMMAND_DUMP) {
    if (line.paths.empty()) line.error = "no IMAGE given";
    else if (line.paths.size() > 1) line.error = "more than one IMAGE given";
  } else if (line.command == COMMAND_CHECK && !line.paths.empty()) {
    line.error = "unexpected argument '" + line.paths[0] + "' (check writes no image; --record FILE names its record)";
  } else if (line.command == COMMAND_VERIFY && line.paths.empty()) {
    line.error = "no PATH given";
  } else if (line.command == COMMAND_DATS && !line.paths.empty()) {
    line.error = "unexpected argument '" + line.paths[0] + "'";
  }
  return line;
}
