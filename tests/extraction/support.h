// What the native extraction tests share: the native kavrel started against the simulated
// libftdi1 (bin/sim/libftdi1.so.2 put first with LD_LIBRARY_PATH), its two streams, its end and
// its peak memory; the simulator's record, read as it grows; and the images it writes, compared
// byte for byte with what the simulated console served.
//
// The tests find the program in $KAVREL_BIN (the native build's bin folder) and work in folders of
// their own under $KAVREL_TEST_TMP; ctest sets both.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "extract/protocol.h"
#include "sim/sim_config.h"
#include "tests/common/program_text.h"

namespace extraction {

// The program's lines and the simulated discs' checksums; FileLines.
using namespace program_text;

enum Method { kGameCube = 0, kWiiSingle = 1, kWiiDual = 2 };
constexpr uint64_t kBlock = BLOCK_SIZE;
constexpr uint64_t kGameCubePackets = 23762;
constexpr uint32_t kGameCubeTail = 40960;

extern const char kStopped[];  // the stop's box, on standard error

// A Logiqx DAT as Redump publishes them, of `system`, holding one game with one rom.
std::string Dat(const std::string& system, const std::string& game, const std::string& serial,
                uint64_t romSize, const ImageSums& sums);

// ---- Files and folders ----

// A new, empty folder under $KAVREL_TEST_TMP for the current test (or `name`).
std::string TestFolder(const std::string& name = "");
void RemoveTree(const std::string& path);
int64_t FileSize(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);
// A file of `bytes` bytes of real data (a sparse one would take no room on the disk).
bool WriteFileOfSize(const std::string& path, uint64_t bytes);
uint64_t FreeBytes(const std::string& folder);

// ---- The program ----

// One run of the native kavrel: standard output and error into files of its folder, standard
// input from /dev/null, its own XDG_DATA_HOME (folder/data) so that only the test's DATs are read.
class Kavrel {
 public:
  Kavrel() = default;
  Kavrel(const Kavrel&) = delete;
  Kavrel& operator=(const Kavrel&) = delete;
  ~Kavrel();  // a process still running is killed

  bool Start(const std::string& folder, const std::vector<std::string>& args, const std::string& simConfig);
  // True once the process has ended (and was reaped); waits at most `ms`.
  bool WaitEnd(int ms);
  bool Running() { return !WaitEnd(0); }
  void Signal(int signal);
  // Samples the peak resident memory so far (the process's VmHWM, in KiB) into `peakKb`, while it
  // runs. (getrusage's ru_maxrss of a child also counts the peak of the test process it was
  // spawned from: the kernel carries a process's peak across exec.)
  uint64_t SamplePeak();
  uint64_t peakKb = 0;

  // Once ended.
  bool exited = false;   // by exit(), with exitCode
  int exitCode = -1;
  int termSignal = 0;    // or by this signal
  double seconds = 0;    // from start to end

  std::string folder, recordPath, outPath, errPath;
  std::vector<std::string> OutLines() const;
  // Standard error's lines; progress ends in "\r" at a terminal only, but either end splits.
  std::vector<std::string> ErrLines() const;
  // The boxes' texts, "kavrel: <caption>: <text>", and the other lines the program starts with "kavrel: ".
  std::vector<std::string> BoxLines() const;
  // Everything it wrote, for a failure's message.
  std::string Describe() const;

 private:
  pid_t pid_ = -1;
  double began_ = 0;
};

// The text of the first line of standard output that starts with `prefix`, while the program runs;
// empty once it ended without one or `ms` ran out.
std::string WaitForOutputLine(Kavrel& run, const std::string& prefix, int ms);

// ---- The simulator's record ----

// `<ms> t<thread> <text>` lines, read as the file grows.
class SimRecord {
 public:
  explicit SimRecord(const std::string& path) : path_(path) {}
  void Update();  // reads the whole lines added since
  const std::vector<std::string>& Texts() const { return texts_; }
  std::vector<std::string> Texts(const std::string& prefix) const;
  int Count(const std::string& prefix) const;
  bool Has(const std::string& prefix) const { return Count(prefix) > 0; }
  // The host's one-byte writes as hex ("22", "aa", "bb", "ba"), in order.
  std::vector<std::string> BytesSent() const;
  // The host's calls into libftdi, in order (no CONSOLE, CONFIG or VIOLATION lines).
  std::vector<std::string> Calls() const;
  // Waits until a line starting with `prefix` is there.
  bool WaitFor(const std::string& prefix, int ms);

 private:
  std::string path_;
  uint64_t offset_ = 0;
  std::string partial_;
  std::vector<std::string> texts_;
};

// ---- Images ----

// The disc content stream of a method as the simulator with `config` serves it.
struct Served {
  int method;
  SimConfig config;
  Served(int m, const std::string& simConfig = "") : method(m), config(ParseSimConfig(simConfig)) {}
};
// How many bytes at the start of the file, at most `limit`, equal what the console served.
uint64_t MatchingBytes(const std::string& path, const Served& served, uint64_t limit);
// The file is exactly `blocks` blocks and then `tailBytes` of tail of what the console served.
::testing::AssertionResult ImageHolds(const std::string& path, const Served& served, uint64_t blocks,
                                      uint32_t tailBytes);
// The disc an image holds (an RVZ's, or a raw image's bytes), read through the program's own reader,
// is exactly the `discBytes` the console served.
::testing::AssertionResult DiscImageHolds(const std::string& path, const Served& served, uint64_t discBytes);
// The file starts with `blocks` served blocks; it may hold more after them.
::testing::AssertionResult ImageStartsWith(const std::string& path, const Served& served, uint64_t blocks);

}  // namespace extraction
