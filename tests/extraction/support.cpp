// What the native extraction tests share (see support.h).
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/disc_content.h"

// Declared here so that Start can copy the test process's own environment into the child's.
extern char** environ;

namespace extraction {

// Compared whole against the entries BoxLines returns, so caption and text must match exactly.
const char kStopped[] = "kavrel: DVD Stopped: DVD Extract operation stopped";

std::string Dat(const std::string& system, const std::string& game, const std::string& serial, uint64_t romSize,
                const ImageSums& s) {
  // Values go in as given; `game` names the game, its description and its rom, whose file name is
  // `game` plus ".iso", and the three checksums are copied from `s` unchanged.
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
         "\"http://www.logiqx.com/dtds/136/datafile.dtd\">\n"
         "<datafile>\n\t<header>\n\t\t<name>" + system + "</name>\n\t\t<version>2026-12-01</version>\n\t</header>\n"
         "\t<game name=\"" + game + "\">\n\t\t<category>Games</category>\n\t\t<description>" + game +
         "</description>\n\t\t<serial>" + serial + "</serial>\n"
         "\t\t<rom name=\"" + game + ".iso\" size=\"" + std::to_string(romSize) + "\" crc=\"" + s.crc32 +
         "\" md5=\"" + s.md5 + "\" sha1=\"" + s.sha1 + "\"/>\n\t</game>\n</datafile>\n";
}

// ---- Files and folders ----

static double Now() {
  // A monotonic clock, so the deadlines built from Now are not moved by changes to the wall clock.
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static std::string Env(const char* name, const char* otherwise) {
  const char* value = getenv(name);
  // An empty value counts as unset and gives `otherwise`.
  return value && *value ? value : otherwise;
}

std::string TestFolder(const std::string& name) {
  std::string leaf = name;
  if (leaf.empty()) {
    // With no name, the folder is named suite.test; a parameterized test such as
    // "Cases/ExtractResend" with "BadPacketIsAskedForAgainAndTheImageIsExact/DamagedDataByte"
    // holds slashes, which the next line turns into underscores so the folder stays one level
    // deep.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    leaf = std::string(info->test_suite_name()) + "." + info->name();
  }
  std::replace(leaf.begin(), leaf.end(), '/', '_');
  const std::string folder = Env("KAVREL_TEST_TMP", "/tmp/kavrel-extraction-tests") + "/" + leaf;
  // Tests remove their folder only when they pass, so a failed earlier run may have left files
  // here; removing first makes the folder start empty.
  RemoveTree(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // Errors are ignored; a path that does not exist is simply left as it is.
  std::filesystem::remove_all(path, ignored);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  // -1 tells a missing file apart from an empty one, which has size 0.
  return stat(path.c_str(), &st) == 0 ? (int64_t)st.st_size : -1;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::error_code ignored;
  // A failure to create the parent folder is ignored here; opening then fails and the flush
  // returns false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out.flush());
}

bool WriteFileOfSize(const std::string& path, uint64_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // A 4 MiB chunk of real bytes. For 10 MiB the loop writes 4, 4 and then 2 MiB.
  std::vector<char> chunk(4 << 20, 'k');
  bool ok = true;
  while (ok && bytes > 0) {
    const size_t n = (size_t)std::min<uint64_t>(bytes, chunk.size());
    // A short write counts as failure and is not retried; the loop then stops.
    ok = write(fd, chunk.data(), n) == (ssize_t)n;
    bytes -= n;
  }
  return close(fd) == 0 && ok;
}

uint64_t FreeBytes(const std::string& folder) {
  struct statvfs st;
  // Blocks available to unprivileged users times the fragment size; 0 when statvfs fails.
  return statvfs(folder.c_str(), &st) == 0 ? (uint64_t)st.f_bavail * st.f_frsize : 0;
}

static std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as an empty string.
  text << in.rdbuf();
  return text.str();
}

// Any character in `ends` splits, and empty pieces are dropped, so "a\r\nb" gives "a" and "b", and
// a last piece with no ending is kept.
static std::vector<std::string> SplitLines(const std::string& text, const char* ends) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find_first_of(ends, from);
    if (to == std::string::npos) to = text.size();
    if (to > from) lines.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

// ---- The program ----

Kavrel::~Kavrel() {
  // Running reaps a process that has already ended; one still alive is killed, then reaped within
  // up to 10 s.
  if (pid_ > 0 && Running()) {
    kill(pid_, SIGKILL);
    WaitEnd(10000);
  }
}

bool Kavrel::Start(const std::string& runFolder, const std::vector<std::string>& args, const std::string& simConfig) {
  folder = runFolder;
  recordPath = folder + "/sim-record.txt";
  outPath = folder + "/stdout.txt";
  errPath = folder + "/stderr.txt";
  const std::string bin = Env("KAVREL_BIN", "build/native/bin");
  const std::string program = bin + "/kavrel";

  std::vector<std::string> env;
  // These four are removed from the inherited environment so that the values set below are the
  // only ones the child sees.
  static const char* const kOwn[] = {"LD_LIBRARY_PATH=", "KAVREL_SIM_CONFIG=", "KAVREL_SIM_RECORD=", "XDG_DATA_HOME="};
  for (char** e = environ; *e; e++) {
    bool own = false;
    for (const char* prefix : kOwn) own = own || strncmp(*e, prefix, strlen(prefix)) == 0;
    if (!own) env.push_back(*e);
  }
  // Replaces any inherited search path, so the simulated libftdi in bin/sim is loaded first.
  env.push_back("LD_LIBRARY_PATH=" + bin + "/sim");
  env.push_back("KAVREL_SIM_CONFIG=" + simConfig);
  env.push_back("KAVREL_SIM_RECORD=" + recordPath);
  env.push_back("XDG_DATA_HOME=" + folder + "/data");
  std::vector<char*> envp, argv;
  // envp and argv point into the strings of env and argStrings, which must stay unchanged until
  // posix_spawn has run.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  for (std::string& a : argStrings) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so the output files above are opened against the test's working
  // folder before the child moves into `folder`.
  posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
  began_ = Now();
  const int failed = posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns an error number; resetting pid_ makes WaitEnd report an end at once and
  // the destructor do nothing.
  if (failed) pid_ = -1;
  return !failed;
}

bool Kavrel::WaitEnd(int ms) {
  // Never started, failed to start, or already reaped: all count as ended.
  if (pid_ <= 0) return true;
  const double deadline = Now() + ms / 1000.0;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      // The status fields are set only when the process is reaped here; on a waitpid error they
      // keep their defaults (exited false, exitCode -1).
      seconds = Now() - began_;
      exited = WIFEXITED(status);
      exitCode = exited ? WEXITSTATUS(status) : -1;
      termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      pid_ = -1;
      return true;
    }
    if (got < 0) {
      pid_ = -1;
      return true;
    }
    // WaitEnd(0) checks once and then returns false here, since the deadline has already passed;
    // Running relies on this.
    if (Now() >= deadline) return false;
    usleep(5000);
  }
}

void Kavrel::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

uint64_t Kavrel::SamplePeak() {
  // Once the process is reaped its /proc entry is gone, so the last value sampled is kept; the
  // peak only grows, and callers must sample while it runs.
  if (pid_ <= 0) return peakKb;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peakKb = std::max<uint64_t>(peakKb, strtoull(line.c_str() + 6, nullptr, 10));
  return peakKb;
}

std::vector<std::string> Kavrel::OutLines() const { return SplitLines(ReadFile(outPath), "\n"); }

std::vector<std::string> Kavrel::ErrLines() const { return SplitLines(ReadFile(errPath), "\r\n"); }

std::vector<std::string> Kavrel::BoxLines() const {
  std::vector<std::string> boxes;
  for (const std::string& line : ErrLines())
    if (line.rfind("kavrel: ", 0) == 0) boxes.push_back(line);
  return boxes;
}

std::string Kavrel::Describe() const {
  std::ostringstream s;
  s << (exited ? "exit code " + std::to_string(exitCode) : "signal " + std::to_string(termSignal)) << " after "
    << seconds << " s\n--- standard output:\n" << ReadFile(outPath) << "--- standard error:\n";
  for (const std::string& line : ErrLines()) s << line << "\n";
  return s.str();
}

std::string WaitForOutputLine(Kavrel& run, const std::string& prefix, int ms) {
  const double deadline = Now() + ms / 1000.0;
  for (;;) {
    // Whether it has ended is read before the lines, so a line written just before the end is
    // still read in this pass.
    const bool ended = !run.Running();
    for (const std::string& line : run.OutLines())
      if (line.rfind(prefix, 0) == 0) return line;
    // The same empty result stands for an end without the line and for the time running out.
    if (ended || Now() > deadline) return "";
    usleep(20000);
  }
}

// ---- The simulator's record ----

void SimRecord::Update() {
  std::ifstream in(path_, std::ios::binary);
  // A record not yet created leaves the state unchanged; a later call reads it from offset 0.
  if (!in) return;
  in.seekg((std::streamoff)offset_);
  std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // offset_ counts every byte read, including an unfinished last line, which waits in partial_
  // until its newline arrives.
  offset_ += added.size();
  partial_ += added;
  size_t from = 0;
  for (size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1) {
    // `<ms> t<thread> <text>`: the text starts after the second space.
    const size_t first = partial_.find(' ', from);
    const size_t second = first < end ? partial_.find(' ', first + 1) : std::string::npos;
    // "12 t3 CONSOLE ack 4" gives "CONSOLE ack 4"; a line with fewer than two spaces is kept
    // whole.
    texts_.push_back(second < end ? partial_.substr(second + 1, end - second - 1) : partial_.substr(from, end - from));
  }
  // Drops the whole lines just parsed and keeps the unfinished tail.
  partial_.erase(0, from);
}

std::vector<std::string> SimRecord::Texts(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& t : texts_)
    if (t.rfind(prefix, 0) == 0) found.push_back(t);
  return found;
}

int SimRecord::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& t : texts_) n += t.rfind(prefix, 0) == 0;
  return n;
}

std::vector<std::string> SimRecord::BytesSent() const {
  std::vector<std::string> bytes;
  for (const std::string& t : Texts("ftdi_write_data ")) {
    const std::string rest = t.substr(strlen("ftdi_write_data "));
    // Keeps only texts whose rest is two characters and then a space, e.g. rest "bb -> 0" gives
    // "bb".
    if (rest.size() > 2 && rest[2] == ' ') bytes.push_back(rest.substr(0, 2));  // not "len=N"
  }
  return bytes;
}

std::vector<std::string> SimRecord::Calls() const { return Texts("ftdi_"); }

bool SimRecord::WaitFor(const std::string& prefix, int ms) {
  const double deadline = Now() + ms / 1000.0;
  // `seen` survives the polls, so each text is checked once; texts read before the call count too,
  // since it starts at 0.
  for (size_t seen = 0;;) {
    Update();
    for (; seen < texts_.size(); seen++)
      if (texts_[seen].rfind(prefix, 0) == 0) return true;
    if (Now() > deadline) return false;
    usleep(10000);
  }
}

// ---- Images ----

static void ExpectedFill(const Served& served, uint64_t offset, uint8_t* out, size_t len) {
  const uint8_t command = kExtractMethods[served.method].command;
  const DiscPatches patches = served.config.Patches(command);
  // The expected bytes follow the command of the method together with the config's patches and
  // zero packets.
  DiscExpectedFill(command, offset, out, len, served.config.ZeroPackets(), &patches, served.config.gamecubeContent);
}

// Reads the file from its start in chunks of whole blocks (offsets stay multiples of 8, the
// generator's fast path) and stops at the first difference.
uint64_t MatchingBytes(const std::string& path, const Served& served, uint64_t limit) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // 64 blocks per read.
  const size_t chunk = 64 * kBlock;
  std::vector<uint8_t> got(chunk), want(chunk);
  uint64_t offset = 0;
  while (offset < limit) {
    // Reads never pass `limit`, and the expected bytes are made for the same offset and length, so
    // a short read still compares correctly.
    const ssize_t read = ::read(fd, got.data(), (size_t)std::min<uint64_t>(chunk, limit - offset));
    // At end of file or on an error, the bytes matched so far are returned, so a short file gives
    // less than `limit`.
    if (read <= 0) break;
    ExpectedFill(served, offset, want.data(), (size_t)read);
    if (memcmp(got.data(), want.data(), (size_t)read) != 0) {
      size_t i = 0;
      while (got[i] == want[i]) i++;
      offset += i;
      break;
    }
    offset += (uint64_t)read;
  }
  close(fd);
  return offset;
}

static ::testing::AssertionResult CompareImage(const std::string& path, const Served& served, uint64_t expectedSize,
                                               bool mayBeLonger) {
  const int64_t size = FileSize(path);
  if (size < 0) return ::testing::AssertionFailure() << path << " does not exist";
  // The size is checked before the content; only ImageStartsWith allows a longer file.
  if ((uint64_t)size < expectedSize || ((uint64_t)size > expectedSize && !mayBeLonger))
    return ::testing::AssertionFailure() << path << " holds " << size << " bytes, expected " << expectedSize;
  const uint64_t same = MatchingBytes(path, served, expectedSize);
  if (same < expectedSize)
    return ::testing::AssertionFailure() << "byte " << same << " (block " << same / kBlock << ") differs";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ImageHolds(const std::string& path, const Served& served, uint64_t blocks,
                                      uint32_t tailBytes) {
  // The size must be exact: `blocks` whole blocks plus `tailBytes`, with nothing after them.
  return CompareImage(path, served, blocks * kBlock + tailBytes, false);
}

::testing::AssertionResult ImageStartsWith(const std::string& path, const Served& served, uint64_t blocks) {
  return CompareImage(path, served, blocks * kBlock, true);
}

}  // namespace extraction
