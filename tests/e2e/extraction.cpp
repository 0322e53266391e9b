// Shared steps of the extraction tests.
#include "extraction.h"

#include <algorithm>
#include <fstream>

#include "sim/disc_content.h"

namespace kavrel_test {

// The entry of kDiscSums at index kGameCube, which is 0.
const ImageSums kGameCubeSums = kDiscSums[kGameCube];

std::vector<std::string> Unwrapped(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    // A line that starts with four spaces continues the previous one, minus those spaces; e.g.
    // {"Read", "    ing"} becomes {"Reading"}. A first line with the four spaces has nothing to
    // join, so it is kept whole.
    if (line.rfind("    ", 0) == 0 && !lines.empty())
      lines.back() += line.substr(4);
    else
      lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> WithoutFinished(std::vector<std::string> log) {
  // The "Finished" line is removed before unwrapping, because it can sit between pieces; e.g.
  // {"ab", kFinished, "    cd"} then gives {"abcd"}.
  log.erase(std::remove(log.begin(), log.end(), kFinished), log.end());
  return Unwrapped(log);
}

std::vector<std::string> WithoutChecksums(std::vector<std::string> log) {
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::string& l) {
                             // rfind with position 0 only tests the start of the line, so only
                             // lines that begin with one of these labels are dropped. The rest are
                             // kept as they are, still wrapped.
                             return l.rfind("CRC32: ", 0) == 0 || l.rfind("MD5: ", 0) == 0 || l.rfind("SHA-1: ", 0) == 0;
                           }),
            log.end());
  return log;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // True only when the file opened and the whole text was written.
  return bool(out);
}

std::string Dat(const std::string& games, const std::string& system) {
  // `system` becomes the header name; `games` is inserted exactly as given, between the header and
  // the closing tag.
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
         "\"http://www.logiqx.com/dtds/136/datafile.dtd\">\n"
         "<datafile>\n"
         "\t<header>\n\t\t<name>" + system + "</name>\n\t\t<version>2026-12-01</version>\n\t</header>\n" +
         games + "</datafile>\n";
}

std::string Game(const std::string& gameName, const std::string& roms, const char* serial) {
  return "\t<game name=\"" + gameName + "\">\n\t\t<category>Games</category>\n"
         "\t\t<description>" + gameName + "</description>\n" +
         (serial ? std::string("\t\t<serial>") + serial + "</serial>\n" : std::string()) + roms + "\t</game>\n";
}

std::string Rom(const char* size, const ImageSums& s) {
  // `size` is text and goes into the attribute as written; the rom name is the same for every rom.
  return std::string("\t\t<rom name=\"Kavrel Test Disc (USA).iso\" size=\"") + size + "\" crc=\"" + s.crc32 +
         "\" md5=\"" + s.md5 + "\" sha1=\"" + s.sha1 + "\"/>\n";
}

// Hex strings of the usual lengths: 8, 32 and 40 characters.
const ImageSums kOtherDisc = {"0badf00d", "00112233445566778899aabbccddeeff",
                              "0123456789abcdef0123456789abcdef01234567"};

uint8_t CommandByte(int method) {
  // Indexed by Method, so only 0 to 2 (kGameCube, kWiiSingle, kWiiDual) have a byte; kAuto has no
  // entry.
  static const uint8_t bytes[3] = {0x22, 0x63, 0x40};
  return bytes[method];
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  // The high and low halves are joined; e.g. high 1, low 0 gives 4294967296.
  return (int64_t)((uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow);
}

uint64_t FreeBytes(const std::string& folder) {
  ULARGE_INTEGER available;
  // The path gets a trailing backslash so that the call names the folder. A failed call returns 0,
  // which reads as a full drive.
  return GetDiskFreeSpaceExA((folder + "\\").c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
}

bool WriteFileOfSize(const std::string& path, uint64_t bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // A 4 MiB buffer is written again and again, and the last write is shorter; e.g. 10 MiB is
  // written as 4, 4 and 2 MiB.
  std::vector<char> chunk(4 << 20, 'k');
  bool ok = true;
  while (ok && bytes > 0) {
    DWORD n = (DWORD)std::min<uint64_t>(bytes, chunk.size()), written = 0;
    ok = WriteFile(f, chunk.data(), n, &written, nullptr) && written == n;
    bytes -= n;
  }
  // The handle is closed even after a failed write; the result is true only if both the writes and
  // the close succeeded.
  return CloseHandle(f) && ok;
}

bool WriteServedImage(const std::string& path, int method, uint64_t bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Each chunk is 64 blocks, 3,932,160 bytes. DiscContentFill gets the absolute offset, so every
  // chunk carries the content for its own place in the stream.
  std::vector<uint8_t> chunk(64 * kBlock);  // whole blocks, so offsets stay multiples of 8
  bool ok = true;
  for (uint64_t offset = 0; ok && offset < bytes;) {
    DWORD n = (DWORD)std::min<uint64_t>(bytes - offset, chunk.size()), written = 0;
    DiscContentFill(CommandByte(method), offset, chunk.data(), n);
    ok = WriteFile(f, chunk.data(), n, &written, nullptr) && written == n;
    offset += n;
  }
  return CloseHandle(f) && ok;
}

uint64_t MatchingBytes(const std::string& path, int method, uint64_t limit, const std::vector<uint64_t>& zeroPackets) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (f == INVALID_HANDLE_VALUE) return 0;
  const size_t chunk = 64 * kBlock;  // whole blocks, so offsets stay multiples of 8
  std::vector<uint8_t> got(chunk), want(chunk);
  uint64_t offset = 0;
  while (offset < limit) {
    DWORD read = 0;
    // A read that fails or reaches the end of the file stops the loop, so a short file yields its
    // own length.
    if (!ReadFile(f, got.data(), (DWORD)std::min<uint64_t>(chunk, limit - offset), &read, NULL) || read == 0) break;
    DiscExpectedFill(CommandByte(method), offset, want.data(), read, zeroPackets);
    if (memcmp(got.data(), want.data(), read) != 0) {
      size_t i = 0;
      while (got[i] == want[i]) i++;
      offset += i;
      break;
    }
    offset += read;
  }
  CloseHandle(f);
  return offset;
}

static ::testing::AssertionResult CompareImage(const std::string& path, int method, uint64_t expectedSize,
                                               bool mayBeLonger, const std::vector<uint64_t>& zeroPackets) {
  const int64_t size = FileSize(path);
  if (size < 0) return ::testing::AssertionFailure() << path << " does not exist";
  // A shorter file always fails; a longer one fails unless mayBeLonger is set.
  if ((uint64_t)size < expectedSize || ((uint64_t)size > expectedSize && !mayBeLonger))
    return ::testing::AssertionFailure() << path << " holds " << size << " bytes, expected " << expectedSize;
  const uint64_t same = MatchingBytes(path, method, expectedSize, zeroPackets);
  // Dividing by kBlock names the block; e.g. byte 122,885 is in block 2.
  if (same < expectedSize)
    return ::testing::AssertionFailure() << "byte " << same << " (block " << same / kBlock << ") differs";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ImageHolds(const std::string& path, int method, uint64_t blocks, uint32_t tailBytes,
                                      const std::vector<uint64_t>& zeroPackets) {
  // E.g. kGameCubePackets and kGameCubeTail give 23762 × 61440 + 40960 = 1,459,978,240 bytes.
  return CompareImage(path, method, blocks * kBlock + tailBytes, false, zeroPackets);
}

::testing::AssertionResult ImageStartsWith(const std::string& path, int method, uint64_t blocks) {
  // Checks only the block part, with no packets expected as zero, and allows the file to hold
  // more.
  return CompareImage(path, method, blocks * kBlock, true, {});
}

void ExtractionTest::ConnectOk() {
  Connect();
  // A failed ASSERT only leaves this method; the caller goes on unless it checks for fatal
  // failures.
  ASSERT_TRUE(WaitStatus("Connected"));
}

void ExtractionTest::PressExtract() {
  // At most 20 presses with 500 ms waits, about 10 s. If neither the dialog nor a box shows, the
  // method returns quietly and the caller's wait reports it.
  for (int press = 0; press < 20; press++) {
    ClickButton(kIdExtract);
    if (WaitFor([&] { return CurrentSaveDialog() || CurrentMessageBox().hwnd; }, 500)) return;
  }
}

HWND ExtractionTest::OpenSaveDialog(int method) {
  SelectMethod(method);
  PressExtract();
  HWND dlg = WaitSaveDialog();
  EXPECT_TRUE(dlg != nullptr) << "no save dialog";
  return dlg;
}

void ExtractionTest::StartExtraction(int method, const std::string& path) {
  // Checked before saving, because the overwrite question comes only for a file that already
  // exists.
  bool exists = FileSize(path) >= 0;
  HWND dlg = OpenSaveDialog(method);
  ASSERT_TRUE(dlg != nullptr);
  SaveAs(dlg, path);
  if (exists) {
    MessageBoxSeen question = WaitMessageBox();
    ASSERT_TRUE(question.hwnd != nullptr) << "no overwrite question";
    EXPECT_NE(question.text.find("already exists"), std::string::npos) << question.text;
    DismissBox(question, IDYES);
  }
}

::testing::AssertionResult ExtractionTest::WaitFinished(DWORD timeoutMs) {
  bool finished = false;
  // WaitFor's result is not used: `finished` keeps what the last check found.
  WaitFor(
      [&] {
        std::vector<std::string> log = LogLines();
        finished = std::find(log.begin(), log.end(), kFinished) != log.end();
        return finished || CurrentMessageBox().hwnd != nullptr;
      },
      timeoutMs);
  // When both are true, the finished line wins over a box.
  if (finished) return ::testing::AssertionSuccess();
  MessageBoxSeen box = CurrentMessageBox();
  if (box.hwnd) return ::testing::AssertionFailure() << "a box instead of the finished end: " << box.text;
  return ::testing::AssertionFailure() << "the extraction did not finish within " << timeoutMs << " ms";
}

std::string ExtractionTest::LastTimeouts() const {
  std::vector<std::string> set = RecordTexts("FT_SetTimeouts ");
  if (set.empty()) return "";
  // Cuts off the prefix and the " -> result" part; e.g. "FT_SetTimeouts 2000 2000 -> 0" gives
  // "2000 2000".
  std::string last = set.back().substr(strlen("FT_SetTimeouts "));
  return last.substr(0, last.find(" ->"));
}

std::vector<std::string> ExtractionTest::BytesSent() const {
  std::vector<std::string> bytes;
  for (const std::string& w : RecordTexts("FT_Write ")) {
    std::string rest = w.substr(strlen("FT_Write "));
    // Only writes whose text starts with a two-character token followed by a space are kept, as
    // that token; "len=N" entries have no space at index 2 and are skipped.
    if (rest.size() > 2 && rest[2] == ' ') bytes.push_back(rest.substr(0, 2));  // not "len=N"
  }
  return bytes;
}

std::vector<std::string> ExtractionTest::RestartCalls() const {
  const std::vector<std::string> texts = RecordTexts();
  // The range runs from the first "CONSOLE stop", through the first "CONSOLE command" after it, to
  // the first exact normal time-outs line after that command, which is included. Without a stop
  // line the result is empty; without the time-outs line it runs to the end of the record.
  auto from = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("CONSOLE stop", 0) == 0; });
  auto command = std::find_if(from, texts.end(), [](const std::string& t) { return t.rfind("CONSOLE command", 0) == 0; });
  auto to = std::find(command, texts.end(), "FT_SetTimeouts 2000 2000 -> 0");
  return std::vector<std::string>(from, to == texts.end() ? to : to + 1);
}

}  // namespace kavrel_test
