// The console program's command line.
#include "command_line.h"

#include <string.h>

#include "../extract/protocol.h"

// Maps each --method name to the number stored in CommandLine::method. Names are compared exactly,
// so case matters. "auto" stores METHOD_AUTO; the others store 0, 1 and 2.
static const struct {
  const char* name;
  int method;
} kMethods[] = {
    {"auto", METHOD_AUTO},
    {"gamecube", 0},
    {"wii", 1},
    {"wii-dual-layer", 2},
};

// HelpText returns this for any name that is not one of the five commands, including "" and an
// unknown name after "help".
static const char kProgramHelp[] =
    "Usage: kavrel COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  dump IMAGE      extract the disc in the console into IMAGE, and its record beside it\n"
    "  check           read and check the disc in the console without saving an image\n"
    "  verify PATH...  check image files against their records and Redump's DATs; writes nothing\n"
    "  dats            download Redump's GameCube and Wii DATs\n"
    "  convert IN OUT  convert a disc image from ISO to RVZ or back, by OUT's name\n"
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
    "Checks each image (.iso or .rvz) against its record and Redump's DATs, one line each, then\n"
    "a summary line; an RVZ's checksums are those of the disc it holds. A PATH is a file, a\n"
    "wildcard (*.iso) or a folder (every file in it but the dump records; not its subfolders).\n"
    "Nothing is written.\n"
    "\n"
    "  --json    one JSON object per image and line (keys: file, size, format, disc_size, crc32,\n"
    "            md5, sha1, verdict, title, record, record_date, record_changed, error); no summary\n"
    "  --quiet   no progress on standard error\n"
    "\n"
    "Exit code 1 when an image is a bad dump, changed since its record, unreadable or damaged.\n";

static const char kDatsHelp[] =
    "Usage: kavrel dats [--url URL] [--quiet]\n"
    "\n"
    "Downloads Redump's GameCube and Wii DATs into the folder both programs read them from,\n"
    "and prints a line for each DAT installed. A DAT replaces its system's older one only\n"
    "once it is whole and checked.\n"
    "\n"
    "  --url URL   the address the DATs are under, ending in /datfile/ (as KAVREL_REDUMP_URL)\n"
    "  --quiet     no progress on standard error\n";

static const char kConvertHelp[] =
    "Usage: kavrel convert [--level N] [--chunk SIZE] [--overwrite] [--quiet] IN OUT\n"
    "\n"
    "Converts a GameCube disc image to the other format: an ISO to an RVZ (Dolphin's compressed\n"
    "format) when OUT ends in .rvz, an RVZ to an ISO when OUT ends in .iso. OUT is written as\n"
    "OUT.part beside it, read back and its CRC32, MD5 and SHA-1 compared with IN's, and only then\n"
    "renamed to OUT: a stop or a failure leaves no OUT. IN is never changed. A Wii disc stays .iso.\n"
    "The log's lines go to standard output.\n"
    "\n"
    "  --level N     the RVZ's Zstandard level, 1 to 22 (5 by default); 0: no compression\n"
    "  --chunk SIZE  the RVZ's chunk size: 32K, 64K, 128K (the default), 256K, 512K, 1M or 2M,\n"
    "                or the same in bytes\n"
    "  --overwrite   replace OUT when it exists (otherwise it is refused)\n"
    "  --quiet       no progress on standard error\n";

// Matching is exact and case-sensitive, so "Dump" gets the program's help rather than dump's.
const char* HelpText(const std::string& command) {
  if (command == "dump") return kDumpHelp;
  if (command == "check") return kCheckHelp;
  if (command == "verify") return kVerifyHelp;
  if (command == "dats") return kDatsHelp;
  if (command == "convert") return kConvertHelp;
  return kProgramHelp;
}

// Stores the reason and returns false, so a caller can fail in one statement. ParseCommandLine
// ignores ReadOption's result and checks line->error instead.
static bool Wrong(CommandLine* line, const std::string& why) {
  line->error = why;
  return false;
}

static const char kLevels[] = "0 for no compression, or 1 to 22";
static const char kChunks[] = "32K, 64K, 128K, 256K, 512K, 1M or 2M";

// "5" as 5; -1 when it is no level.
static int ReadLevel(const std::string& text) {
  // Allowing at most two digits keeps std::stoi from throwing or overflowing. Signs and spaces
  // fail the digit test. "05" reads as 5, "0" as 0 (no compression), and "23" is read as 23 and
  // then refused as -1.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  int level = std::stoi(text);
  return level <= 22 ? level : -1;
}

// "128K", "2M" or "131072" as bytes; 0 when it is no chunk size an RVZ takes (a power of two from
// 32 KiB to 2 MiB).
static uint32_t ReadChunkSize(const std::string& text) {
  // digits is the position of the first non-digit, or npos when all are digits. A leading
  // non-digit is refused, and a unit may only be the last character. Eight characters at most
  // keeps std::stoull far from overflow. The text is never empty here, because TakeValue refuses
  // an empty value. Example: "128K" gives digits 3, which is size - 1, so 128 is shifted left by
  // 10 to give 131072.
  size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || (digits != std::string::npos && digits + 1 != text.size()) || text.size() > 8) return 0;
  uint64_t bytes = std::stoull(text.substr(0, digits));
  if (digits != std::string::npos) {
    const char unit = text[digits];
    if (unit == 'K' || unit == 'k')
      bytes <<= 10;
    else if (unit == 'M' || unit == 'm')
      bytes <<= 20;
    else
      return 0;
  }
  // x & (x - 1) clears the lowest set bit, so it is zero only for a power of two. Zero is excluded
  // first. "96K" (98304) fails that test, and "4M" passes it but exceeds 2097152, so both give 0.
  const bool powerOfTwo = bytes && (bytes & (bytes - 1)) == 0;
  return powerOfTwo && bytes >= (32u << 10) && bytes <= (2u << 20) ? (uint32_t)bytes : 0;
}

// The option's value, which must be there and be no option.
static bool TakeValue(const std::vector<std::string>& args, size_t* i) {
  // Advances *i even when it fails, though the caller then stops anyway. Refusing a value that
  // starts with "--" makes "--level --quiet" report a missing value rather than swallow the next
  // option. A single-dash text such as "-5" passes here and is refused by the reader of the value.
  return ++*i < args.size() && !args[*i].empty() && args[*i].rfind("--", 0) != 0;
}

// One option of the command; `i` moves past a value it takes. False when it is wrong.
static bool ReadOption(CommandLine* line, const std::vector<std::string>& args, size_t* i) {
  // Each option is accepted only for the commands that read it. Anything else, such as --level
  // given to dump, falls through to "unknown option". --quiet is taken by every command.
  const std::string& arg = args[*i];
  const Command c = line->command;
  if (arg == "--quiet") {
    line->quiet = true;
  } else if (arg == "--method" && (c == COMMAND_DUMP || c == COMMAND_CHECK)) {
    // Unlike the other options, this takes the next argument whatever it is, so "--method --yes"
    // reports an unknown --method value.
    if (++*i >= args.size()) return Wrong(line, "--method needs a value: auto, gamecube, wii or wii-dual-layer");
    // Resetting to -1 before the lookup means a wrong value is caught even after an earlier good
    // --method. When --method is repeated, the last value given wins.
    line->method = -1;
    for (const auto& m : kMethods)
      if (args[*i] == m.name) line->method = m.method;
    if (line->method < 0)
      return Wrong(line, "unknown --method value '" + args[*i] + "' (auto, gamecube, wii or wii-dual-layer)");
  } else if (arg == "--yes" && (c == COMMAND_DUMP || c == COMMAND_CHECK)) {
    line->yes = true;
  } else if (arg == "--overwrite" && (c == COMMAND_DUMP || c == COMMAND_CHECK || c == COMMAND_CONVERT)) {
    line->overwrite = true;
  } else if (arg == "--level" && c == COMMAND_CONVERT) {
    if (!TakeValue(args, i)) return Wrong(line, std::string("--level needs a value: ") + kLevels);
    // -1 means both "not given" and "not a level", so a negative result can only mean the value
    // just read was refused.
    line->level = ReadLevel(args[*i]);
    if (line->level < 0) return Wrong(line, "unknown --level value '" + args[*i] + "' (" + kLevels + ")");
  } else if (arg == "--chunk" && c == COMMAND_CONVERT) {
    if (!TakeValue(args, i)) return Wrong(line, std::string("--chunk needs a SIZE: ") + kChunks);
    // ReadChunkSize returns 0 on failure, and 0 is also what "not given" means.
    line->chunkBytes = ReadChunkSize(args[*i]);
    if (!line->chunkBytes) return Wrong(line, "unknown --chunk value '" + args[*i] + "' (" + kChunks + ")");
  } else if (arg == "--record" && c == COMMAND_CHECK) {
    if (!TakeValue(args, i)) return Wrong(line, "--record needs a FILE");
    line->record = args[*i];
  } else if (arg == "--json" && c == COMMAND_VERIFY) {
    line->json = true;
  } else if (arg == "--url" && c == COMMAND_DATS) {
    if (!TakeValue(args, i)) return Wrong(line, "--url needs an address");
    line->url = args[*i];
  } else {
    return Wrong(line, "unknown option '" + arg + "'");
  }
  return true;
}

// Only the name's ASCII capitals are lowered, so the suffix must already be lower case. "GAME.RVZ"
// ends in ".rvz", and a name shorter than the suffix never matches.
bool EndsIn(const std::string& name, const char* suffix) {
  const size_t n = strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// IN and OUT, and OUT's name saying what to write: an RVZ takes --level and --chunk, an ISO neither.
static void CheckConversion(CommandLine* line) {
  // The checks run in order and the first one that fails sets the error. Example: "convert a.rvz
  // b.iso --chunk 64K" has two paths and an OUT ending in .iso with chunkBytes 65536, so the error
  // names --chunk. When both --level and --chunk are given, --level is the one named.
  const std::vector<std::string>& paths = line->paths;
  if (paths.empty()) {
    line->error = "no IN and OUT given";
  } else if (paths.size() == 1) {
    line->error = "no OUT given";
  } else if (paths.size() > 2) {
    line->error = "unexpected argument '" + paths[2] + "'";
  } else if (!EndsIn(paths[1], ".rvz") && !EndsIn(paths[1], ".iso")) {
    line->error = "OUT's name ends in neither .rvz nor .iso: " + paths[1];
  } else if (EndsIn(paths[1], ".iso") && (line->level >= 0 || line->chunkBytes)) {
    line->error = std::string(line->level >= 0 ? "--level" : "--chunk") + " is for an RVZ (OUT ends in .iso)";
  }
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // An empty list leaves command as COMMAND_NONE, with the error set.
  if (args.empty()) {
    line.error = "no command given";
    return line;
  }
  const std::string& first = args[0];
  // Help forms are recognised here only as the first argument. "help convert" sets helpFor to
  // "convert" and ignores anything after it. "--help" alone leaves helpFor empty, which means the
  // program's help.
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
  else if (first == "convert")
    line.command = COMMAND_CONVERT;
  else {
    line.error = "unknown command '" + first + "'";
    return line;
  }
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& arg = args[i];
    // Before "--", a --help or -h anywhere turns the whole line into that command's help. It also
    // wipes any error an earlier argument set, so "dump --bad --help" shows dump's help.
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      line.helpFor = first;
      line.command = COMMAND_HELP;
      line.error.clear();
      return line;
    }
    if (!line.error.empty()) continue;  // a later --help still counts
    // After "--" every argument is a path, even "--help" or "-x".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      ReadOption(&line, args, &i);
    } else {
      line.paths.push_back(arg);
    }
  }
  if (!line.error.empty()) return line;
  // Every command gets METHOD_AUTO when --method was not given, including commands that never read
  // it.
  if (line.method < 0) line.method = METHOD_AUTO;
  // The number of paths is checked per command. dump needs exactly one, check and dats take none,
  // verify takes one or more, and convert's two are checked by CheckConversion.
  if (line.command == COMMAND_DUMP) {
    if (line.paths.empty()) line.error = "no IMAGE given";
    else if (line.paths.size() > 1) line.error = "more than one IMAGE given";
  } else if (line.command == COMMAND_CHECK && !line.paths.empty()) {
    line.error = "unexpected argument '" + line.paths[0] + "' (check writes no image; --record FILE names its record)";
  } else if (line.command == COMMAND_VERIFY && line.paths.empty()) {
    line.error = "no PATH given";
  } else if (line.command == COMMAND_DATS && !line.paths.empty()) {
    line.error = "unexpected argument '" + line.paths[0] + "'";
  } else if (line.command == COMMAND_CONVERT) {
    CheckConversion(&line);
  }
  return line;
}
