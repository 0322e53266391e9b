// Shared steps of the extraction tests.
#include "extraction.h"

#include <algorithm>
#include <fstream>

#include "sim/disc_content.h"

namespace kavrel_test {

const char* const kStatusLine[3] = {"Gamecube Game Selected", "Wii Game Selected (Single Layer)",
                                    "Wii Game Selected (Dual Layer)"};
const char kPleaseWait[] = "Extracting Game. Please Wait.";
const char kFinished[] = "Finished Extracting Game";
const char* const kDiscLine[3] = {"Disc: GKDE01 \u00B7 Kavrel Test Disc \u00B7 disc 1 \u00B7 revision 0",
                                  "Disc: RKDE01 \u00B7 Kavrel Test Disc \u00B7 disc 1 \u00B7 revision 0",
                                  "Disc: RKDE01 \u00B7 Kavrel Test Disc \u00B7 disc 1 \u00B7 revision 0"};
const char kNoDatLine[] = "Redump: no DAT found (File > Get Redump DATs\u2026 fetches them)";

// md5sum, sha1sum and Python's zlib.crc32 over an image of each method's default disc (its content
// is pinned byte for byte by ImageHolds). To recompute: extract one with the program, then run the
// three tools on the file.
const ImageSums kDiscSums[3] = {
    {"b98c75b9", "112a5feb146c80f8c7914e487f1b2be0", "01226463cd5e32833f92398e7247ef514a52f39f"},
    {"b57800d0", "00a9126703ef1ceab3960304558675dc", "8d85d47d04be7e46642bc25594025bcc98d7c1f4"},
    {"8bce1349", "e2ce62ed7d2a09c994d2d5281f88ec26", "63494f9ec735929277e7c1134bbf71bd333b3fd3"},
};
const ImageSums kGameCubeSums = kDiscSums[kGameCube];
const char* const kLayerLine[3] = {"", "Single-layer disc: data ends at 4.38 GB",
                                   "Dual-layer disc: data ends at 7.93 GB"};

std::vector<std::string> DumpLines(int method, const ImageSums& sums, const std::string& verdict,
                                   const std::string& entry) {
  std::vector<std::string> lines = {kDiscLine[method]};
  if (!entry.empty())
    lines.push_back(entry);
  else if (method != kGameCube)
    lines.push_back(kLayerLine[method]);
  for (const std::string& line : {"CRC32: " + sums.crc32, "MD5: " + sums.md5, "SHA-1: " + sums.sha1, verdict})
    lines.push_back(line);
  return lines;
}

std::vector<std::string> Unwrapped(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.rfind("    ", 0) == 0 && !lines.empty())
      lines.back() += line.substr(4);
    else
      lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> WithoutFinished(std::vector<std::string> log) {
  log.erase(std::remove(log.begin(), log.end(), kFinished), log.end());
  return Unwrapped(log);
}

std::vector<std::string> WithoutChecksums(std::vector<std::string> log) {
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::string& l) {
                             return l.rfind("CRC32: ", 0) == 0 || l.rfind("MD5: ", 0) == 0 || l.rfind("SHA-1: ", 0) == 0;
                           }),
            log.end());
  return log;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

std::string Dat(const std::string& games, const std::string& system) {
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
  return std::string("\t\t<rom name=\"Kavrel Test Disc (USA).iso\" size=\"") + size + "\" crc=\"" + s.crc32 +
         "\" md5=\"" + s.md5 + "\" sha1=\"" + s.sha1 + "\"/>\n";
}

const ImageSums kOtherDisc = {"0badf00d", "00112233445566778899aabbccddeeff",
                              "0123456789abcdef0123456789abcdef01234567"};

uint8_t CommandByte(int method) {
  static const uint8_t bytes[3] = {0x22, 0x63, 0x40};
  return bytes[method];
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (int64_t)((uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow);
}

uint64_t FreeBytes(const std::string& folder) {
  ULARGE_INTEGER available;
  return GetDiskFreeSpaceExA((folder + "\\").c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
}

bool WriteFileOfSize(const std::string& path, uint64_t bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::vector<char> chunk(4 << 20, 'k');
  bool ok = true;
  while (ok && bytes > 0) {
    DWORD n = (DWORD)std::min<uint64_t>(bytes, chunk.size()), written = 0;
    ok = WriteFile(f, chunk.data(), n, &written, nullptr) && written == n;
    bytes -= n;
  }
  return CloseHandle(f) && ok;
}

bool WriteServedImage(const std::string& path, int method, uint64_t bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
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
  if ((uint64_t)size < expectedSize || ((uint64_t)size > expectedSize && !mayBeLonger))
    return ::testing::AssertionFailure() << path << " holds " << size << " bytes, expected " << expectedSize;
  const uint64_t same = MatchingBytes(path, method, expectedSize, zeroPackets);
  if (same < expectedSize)
    return ::testing::AssertionFailure() << "byte " << same << " (block " << same / kBlock << ") differs";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ImageHolds(const std::string& path, int method, uint64_t blocks, uint32_t tailBytes,
                                      const std::vector<uint64_t>& zeroPackets) {
  return CompareImage(path, method, blocks * kBlock + tailBytes, false, zeroPackets);
}

::testing::AssertionResult ImageStartsWith(const std::string& path, int method, uint64_t blocks) {
  return CompareImage(path, method, blocks * kBlock, true, {});
}

void ExtractionTest::ConnectOk() {
  Connect();
  ASSERT_TRUE(WaitStatus("Connected"));
}

void ExtractionTest::PressExtract() {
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
  WaitFor(
      [&] {
        std::vector<std::string> log = LogLines();
        finished = std::find(log.begin(), log.end(), kFinished) != log.end();
        return finished || CurrentMessageBox().hwnd != nullptr;
      },
      timeoutMs);
  if (finished) return ::testing::AssertionSuccess();
  MessageBoxSeen box = CurrentMessageBox();
  if (box.hwnd) return ::testing::AssertionFailure() << "a box instead of the finished end: " << box.text;
  return ::testing::AssertionFailure() << "the extraction did not finish within " << timeoutMs << " ms";
}

std::string ExtractionTest::LastTimeouts() const {
  std::vector<std::string> set = RecordTexts("FT_SetTimeouts ");
  if (set.empty()) return "";
  std::string last = set.back().substr(strlen("FT_SetTimeouts "));
  return last.substr(0, last.find(" ->"));
}

std::vector<std::string> ExtractionTest::BytesSent() const {
  std::vector<std::string> bytes;
  for (const std::string& w : RecordTexts("FT_Write ")) {
    std::string rest = w.substr(strlen("FT_Write "));
    if (rest.size() > 2 && rest[2] == ' ') bytes.push_back(rest.substr(0, 2));  // not "len=N"
  }
  return bytes;
}

std::vector<std::string> ExtractionTest::RestartCalls() const {
  const std::vector<std::string> texts = RecordTexts();
  auto from = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("CONSOLE stop", 0) == 0; });
  auto command = std::find_if(from, texts.end(), [](const std::string& t) { return t.rfind("CONSOLE command", 0) == 0; });
  auto to = std::find(command, texts.end(), "FT_SetTimeouts 2000 2000 -> 0");
  return std::vector<std::string>(from, to == texts.end() ? to : to + 1);
}

}  // namespace kavrel_test
