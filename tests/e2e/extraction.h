// What the extraction tests share: starting an extraction as a user does (method, "Extract DVD",
// the save dialog), the files it writes, and the simulator's record of the console exchange.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "harness.h"
#include "tests/common/program_text.h"

namespace kavrel_test {

// The program's lines and the simulated discs' checksums; FileLines.
using namespace program_text;

// Method list indices and the console's command byte for each.
// Auto is the list's last item and has no command of its own.
enum Method { kGameCube = 0, kWiiSingle = 1, kWiiDual = 2, kAuto = 3 };
uint8_t CommandByte(int method);
extern const ImageSums kGameCubeSums;  // kDiscSums[kGameCube]
// The log's lines as the program wrote them: a line too wide for the list shows as pieces, each
// after the first starting with four spaces; put together, they make the line.
std::vector<std::string> Unwrapped(const std::vector<std::string>& log);
// The lines of a finished extraction apart from the "Finished" line, which the sorted log places
// wherever its order puts it (even between the pieces of a line), unwrapped.
std::vector<std::string> WithoutFinished(std::vector<std::string> log);
// The log without its checksum lines, for discs whose checksums the test does not know.
std::vector<std::string> WithoutChecksums(std::vector<std::string> log);

constexpr uint64_t kBlock = 61440;
// Finished extractions are whole GameCube discs: the program always expects the method's full
// packet count.
constexpr uint64_t kGameCubePackets = 23762;
constexpr uint32_t kGameCubeTail = 40960;

// Size of a file, or -1 when it does not exist.
int64_t FileSize(const std::string& path);
// Compares the image with what the simulated console served for `method`: `blocks` data blocks
// (all zero where `zeroPackets` says so) and then `tailBytes` of tail. Reads the file once, in
// chunks; reports the first difference.
::testing::AssertionResult ImageHolds(const std::string& path, int method, uint64_t blocks, uint32_t tailBytes,
                                      const std::vector<uint64_t>& zeroPackets = {});
// Free bytes on the drive of `folder`, for the caller.
uint64_t FreeBytes(const std::string& folder);
// Writes a file of `bytes` bytes of real data (a sparse file would take no room on the disk).
bool WriteFileOfSize(const std::string& path, uint64_t bytes);
// Writes the first `bytes` bytes of what the simulated console serves for `method` (the disc's
// content stream) as a file: the image an extraction would write, without running one.
bool WriteServedImage(const std::string& path, int method, uint64_t bytes);
// How many bytes at the start of the file, at most `limit`, equal what the simulated console served
// for `method` (the disc's content stream: blocks, then the tail). 0 when the file cannot be read.
uint64_t MatchingBytes(const std::string& path, int method, uint64_t limit,
                       const std::vector<uint64_t>& zeroPackets = {});
// The same for the first `blocks` blocks only; the file may hold more after them.
::testing::AssertionResult ImageStartsWith(const std::string& path, int method, uint64_t blocks);

bool WriteText(const std::string& path, const std::string& text);
// A DAT as Redump publishes them, of `system`, holding `games`.
std::string Dat(const std::string& games, const std::string& system = "Nintendo - GameCube");
// A game holding the given roms; a DAT with serials gives each game its serial.
std::string Game(const std::string& gameName, const std::string& roms, const char* serial = nullptr);
// One rom of the image's size and checksums, named "Kavrel Test Disc (USA).iso".
std::string Rom(const char* size, const ImageSums& s);
// Checksums of no disc the simulator serves.
extern const ImageSums kOtherDisc;

class ExtractionTest : public ProgramTest {
 protected:
  // Connects and waits for "Connected".
  void ConnectOk();
  // Presses "Extract DVD" until the save dialog or a box shows. The worker of the last extraction
  // may still be on its way out for a moment after its box went away; a press then is ignored by
  // design, and the user simply presses again.
  void PressExtract();
  // Picks the method, presses "Extract DVD" and waits for the save dialog.
  HWND OpenSaveDialog(int method);
  // The whole start: save dialog, then the path typed in and Save pressed. When the file
  // exists, the overwrite question is answered Yes.
  void StartExtraction(int method, const std::string& path);
  // Waits for the finished end: "Finished Extracting Game" in the log. Fails early when a box
  // shows up instead.
  ::testing::AssertionResult WaitFinished(DWORD timeoutMs);
  // The read and write time-outs set last, as "read write".
  std::string LastTimeouts() const;
  // Record lines of the host's one-byte writes after the command byte, as hex ("aa", "bb", "ba").
  std::vector<std::string> BytesSent() const;
  // The record of an extraction started over after a refused disc: from the console's stop through
  // the new command's handshake, to the normal time-outs of the packet phase.
  std::vector<std::string> RestartCalls() const;
};

}  // namespace kavrel_test
