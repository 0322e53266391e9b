// Transfer benchmark: prints figures, checks no speed. Against the simulator in its fastest mode
// it extracts a whole GameCube disc into a folder (a RAM disk by default, see scripts/bench.sh)
// and compares it with the least any correct program does there: a plain loop that checksums,
// writes and flushes the same 23762 blocks plus the tail. It also prints the simulator's ACK
// turnaround beside the plain loop's cost of one block, and the program's peak private memory
// during a GameCube and a Wii dual-layer extraction; then the verification of a GameCube image file
// (File > Verify Image…) beside a plain read of the file. Both are set beside each hash alone over
// the image's bytes in memory: the program hashes the three side by side, so the slowest of them
// is the least an extraction or a verification can take.
// Last, over the simulator's model of a real adapter's link, it times packets with the adapter's
// latency timer left at 16 ms and with the program's setting, and projects whole discs from them.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "e2e/extraction.h"
#include "extract/protocol.h"
#include "sim/disc_content.h"
#include "verify/checksums.h"

namespace kavrel_test {
namespace {

double Seconds(LONGLONG ticks) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(ticks) / double(f.QuadPart);
}

LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

std::string BenchFolder(const std::string& fallback) {
  const char* dir = getenv("KAVREL_BENCH_DIR");
  return dir && *dir ? dir : fallback;
}

struct PlainLoopResult {
  double wallSeconds;
  double medianBlockUs;  // one checksum + write + flush
};

// The least a correct program does with the disc: every block checksummed, written and flushed
// before the next, then the tail, then the close.
PlainLoopResult PlainLoop(const std::string& path) {
  const ExtractMethod& gc = kExtractMethods[kGameCube];
  std::vector<uint8_t> block(BLOCK_SIZE);
  std::vector<float> blockUs;
  blockUs.reserve(gc.fullPackets);
  volatile uint32_t sink = 0;
  const LONGLONG start = Now();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return {0, 0};
  for (uint32_t k = 0; k < gc.fullPackets; k++) {
    DiscContentFill(gc.command, uint64_t(k) * BLOCK_SIZE, block.data(), BLOCK_SIZE);
    const LONGLONG t0 = Now();
    sink = sink + PacketChecksum(block.data(), BLOCK_SIZE);
    fwrite(block.data(), 1, BLOCK_SIZE, f);
    fflush(f);
    blockUs.push_back(float(Seconds(Now() - t0) * 1e6));
  }
  DiscContentFill(gc.command, uint64_t(gc.fullPackets) * BLOCK_SIZE, block.data(), gc.tailSize);
  fwrite(block.data(), 1, gc.tailSize, f);
  fclose(f);
  const double wall = Seconds(Now() - start);
  std::sort(blockUs.begin(), blockUs.end());
  DeleteFileA(path.c_str());
  return {wall, blockUs[blockUs.size() / 2]};
}

// Seconds of hashing over the GameCube image's bytes in memory, in pieces of `pieceBytes` (the
// blocks of an extraction, or the reads of a verification): each hash alone, as one of the
// program's hashing threads computes it, and the three one after another on one thread. Each piece
// is made once and fed to every hash; making it is not counted. Then the three side by side.
struct HashTimes {
  double alone[CHECKSUM_KINDS] = {};
  double together = 0;
  double sideBySide = 0;  // the three at once, each on a thread of its own
  double Slowest() const { return *std::max_element(alone, alone + CHECKSUM_KINDS); }
};

const char* const kHashNames[CHECKSUM_KINDS] = {"CRC32", "MD5", "SHA-1"};

// Seconds for the three hashes at once over the image in memory, each on a thread of its own as
// the program runs them, in pieces of `pieceBytes`, with nothing else to do: the least the
// program's hashing threads can take on this machine (on two cores the three threads take turns).
// The image is made first and freed after, so that no later figure runs beside 1.4 GB held here.
double SideBySidePass(uint32_t pieceBytes) {
  const ExtractMethod& gc = kExtractMethods[kGameCube];
  std::vector<uint8_t> image(ImageSize(gc));
  DiscContentFill(gc.command, 0, image.data(), image.size());
  struct Lane {
    HashState* hash;
    const std::vector<uint8_t>* image;
    uint32_t pieceBytes;
  } lanes[CHECKSUM_KINDS];
  HANDLE threads[CHECKSUM_KINDS];
  for (int k = 0; k < CHECKSUM_KINDS; k++) lanes[k] = {BeginHash((ChecksumKind)k), &image, pieceBytes};
  const LONGLONG start = Now();
  for (int k = 0; k < CHECKSUM_KINDS; k++)
    threads[k] = CreateThread(nullptr, 0, [](LPVOID param) -> DWORD {
      const Lane* lane = (const Lane*)param;
      const uint64_t size = lane->image->size();
      for (uint64_t offset = 0; offset < size; offset += lane->pieceBytes)
        UpdateHash(lane->hash, lane->image->data() + offset, (size_t)std::min<uint64_t>(lane->pieceBytes, size - offset));
      return 0;
    }, &lanes[k], 0, nullptr);
  WaitForMultipleObjects(CHECKSUM_KINDS, threads, TRUE, INFINITE);
  const double seconds = Seconds(Now() - start);
  DiscChecksums out;
  for (int k = 0; k < CHECKSUM_KINDS; k++) {
    CloseHandle(threads[k]);
    FinishHash(lanes[k].hash, &out);
  }
  return seconds;
}

HashTimes HashOnlyPass(uint32_t pieceBytes = BLOCK_SIZE) {
  const ExtractMethod& gc = kExtractMethods[kGameCube];
  const uint64_t size = ImageSize(gc);
  std::vector<uint8_t> piece(pieceBytes);
  HashTimes times;
  HashState* alone[CHECKSUM_KINDS];
  for (int k = 0; k < CHECKSUM_KINDS; k++) alone[k] = BeginHash((ChecksumKind)k);
  ChecksumState* together = BeginChecksums();
  LONGLONG ticksAlone[CHECKSUM_KINDS] = {}, ticksTogether = 0;
  for (uint64_t offset = 0; offset < size; offset += pieceBytes) {
    const uint32_t length = (uint32_t)std::min<uint64_t>(pieceBytes, size - offset);
    DiscContentFill(gc.command, offset, piece.data(), length);
    for (int k = 0; k < CHECKSUM_KINDS; k++) {
      const LONGLONG t0 = Now();
      UpdateHash(alone[k], piece.data(), length);
      ticksAlone[k] += Now() - t0;
    }
    const LONGLONG t0 = Now();
    UpdateChecksums(together, piece.data(), length);
    ticksTogether += Now() - t0;
  }
  DiscChecksums out;
  for (int k = 0; k < CHECKSUM_KINDS; k++) {
    if (!FinishHash(alone[k], &out)) return HashTimes{};
    times.alone[k] = Seconds(ticksAlone[k]);
  }
  if (!FinishChecksums(together, &out)) return HashTimes{};
  times.together = Seconds(ticksTogether);
  times.sideBySide = SideBySidePass(pieceBytes);
  return times;
}

// Keeps, hash by hash, the shortest time of any round.
void KeepFastest(const HashTimes& round, HashTimes* best) {
  if (round.together <= 0) return;
  for (int k = 0; k < CHECKSUM_KINDS; k++)
    if (best->alone[k] <= 0 || round.alone[k] < best->alone[k]) best->alone[k] = round.alone[k];
  if (best->together <= 0 || round.together < best->together) best->together = round.together;
  if (best->sideBySide <= 0 || round.sideBySide < best->sideBySide) best->sideBySide = round.sideBySide;
}

// "CRC32 0.270 s (5400 MB/s), MD5 ..." of `bytes` hashed in the times given.
std::string HashFigures(const HashTimes& t, double bytes) {
  std::string text;
  char one[96];
  for (int k = 0; k < CHECKSUM_KINDS; k++) {
    snprintf(one, sizeof one, "%s%s %.3f s (%.0f MB/s)", k ? ", " : "", kHashNames[k], t.alone[k],
             bytes / t.alone[k] / 1e6);
    text += one;
  }
  snprintf(one, sizeof one, "; the three on one thread %.3f s (%.0f MB/s); the three side by side %.3f s (%.0f MB/s)",
           t.together, bytes / t.together / 1e6, t.sideBySide, bytes / t.sideBySide / 1e6);
  return text + one;
}

// The same plain loop fed by the simulated adapter in this process: D2XX read, checksum, write,
// flush, ACK. What it adds to the plain loop is the simulator's own cost; what the program adds to
// it is the program's.
double PlainLoopOverTheSimulator(const std::string& path) {
  typedef ULONG(WINAPI * OpenEx)(PVOID, DWORD, void**);
  typedef ULONG(WINAPI * Timeouts)(void*, ULONG, ULONG);
  typedef ULONG(WINAPI * Transfer)(void*, LPVOID, DWORD, LPDWORD);
  typedef ULONG(WINAPI * Close)(void*);
  SetEnvironmentVariableA("KAVREL_SIM_CONFIG", "record=off");
  HMODULE dll = LoadLibraryA((BinFolder() + "\\ftd2xx.dll").c_str());
  if (!dll) return 0;
  auto open = (OpenEx)(void*)GetProcAddress(dll, "FT_OpenEx");
  auto timeouts = (Timeouts)(void*)GetProcAddress(dll, "FT_SetTimeouts");
  auto read = (Transfer)(void*)GetProcAddress(dll, "FT_Read");
  auto write = (Transfer)(void*)GetProcAddress(dll, "FT_Write");
  auto close = (Close)(void*)GetProcAddress(dll, "FT_Close");
  void* h = nullptr;
  const ExtractMethod& gc = kExtractMethods[kGameCube];
  std::vector<uint8_t> packet(PACKET_SIZE);
  DWORD n = 0;
  double wall = 0;
  if (open((PVOID) "KAVREL01", 1, &h) == 0) {
    timeouts(h, 2000, 2000);
    uint8_t byte = gc.command;
    const LONGLONG start = Now();
    FILE* f = fopen(path.c_str(), "wb");
    write(h, &byte, 1, &n);
    read(h, &byte, 1, &n);
    read(h, &byte, 1, &n);
    for (uint32_t k = 0; k < gc.fullPackets && f;) {
      read(h, packet.data(), PACKET_SIZE, &n);
      byte = n == PACKET_SIZE && PacketChecksum(packet.data(), BLOCK_SIZE) == ReadBE32(&packet[BLOCK_SIZE])
                 ? BYTE_ACK
                 : BYTE_RESEND;
      if (byte == BYTE_ACK) {
        fwrite(packet.data(), 1, BLOCK_SIZE, f);
        fflush(f);
        k++;
      }
      write(h, &byte, 1, &n);
    }
    read(h, packet.data(), gc.tailSize, &n);
    if (f) {
      fwrite(packet.data(), 1, gc.tailSize, f);
      fclose(f);
    }
    wall = Seconds(Now() - start);
    close(h);
  }
  FreeLibrary(dll);
  DeleteFileA(path.c_str());
  return wall;
}

// The least any verification of the file does: every byte read, in the program's large sequential
// reads, and nothing else.
double PlainRead(const std::string& path, uint32_t readBytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                         NULL);
  if (f == INVALID_HANDLE_VALUE) return 0;
  std::vector<uint8_t> buffer(readBytes);
  const LONGLONG start = Now();
  DWORD got = 0;
  while (ReadFile(f, buffer.data(), readBytes, &got, NULL) && got > 0) {
  }
  const double wall = Seconds(Now() - start);
  CloseHandle(f);
  return wall;
}

class TransferBench : public ExtractionTest {
 protected:
  struct ExtractionResult {
    double wallSeconds = 0;
    uint64_t peakPrivateBytes = 0;
    std::string turnaround;  // the simulator's STATS line
  };

  // QPC value of a record line's time stamp, placed on this machine's clock by the CLOCK line.
  LONGLONG RecordTicks(const std::string& prefix) {
    LONGLONG base = 0, freq = 1;
    for (const RecordLine& l : Record())
      if (l.text.rfind("CLOCK ", 0) == 0) sscanf(l.text.c_str(), "CLOCK qpc=%lld freq=%lld", &base, &freq);
    for (const RecordLine& l : Record())
      if (l.text.rfind(prefix, 0) == 0) return base + LONGLONG(atof(l.time.c_str()) / 1000.0 * double(freq));
    return 0;
  }

  uint64_t PrivateBytes(bool peak) {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(Process(), (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof pmc)) return 0;
    return peak ? pmc.PeakPagefileUsage : pmc.PrivateUsage;
  }

  // Waits until the log, once it holds at least `fewestLines` lines, shows the end, keeping the
  // peak private memory seen on the way. Polls lightly, so the driver takes little of the machine
  // from the program: the log's line count every 2 ms, the rest every 50 ms. False when a box
  // shows instead.
  bool PollToTheEnd(LRESULT fewestLines, const std::function<bool(const std::vector<std::string>&)>& ended,
                    ExtractionResult* r) {
    HWND log = Control(kIdLog);
    for (int poll = 0;; poll++) {
      if (SendMessageA(log, LB_GETCOUNT, 0, 0) >= fewestLines && ended(LogLines())) return true;
      if (poll % 25 == 0) {
        if (CurrentMessageBox().hwnd) {
          ADD_FAILURE() << "a box instead of the end: " << CurrentMessageBox().text;
          return false;
        }
        r->peakPrivateBytes = std::max(r->peakPrivateBytes, PrivateBytes(false));
      }
      // Every look is a message across processes, through the wineserver, on the program's two
      // cores: looking often would slow what is measured.
      Sleep(10);
    }
  }

  // One whole extraction of `method` into `path`, timed from the command byte to the finished log.
  ExtractionResult Extract(int method, const std::string& path) {
    ExtractionResult r;
    if (!Launch("record=off")) return r;
    ConnectOk();
    StartExtraction(method, path);
    // The finished line comes last, after at least 7 others: method, "Please Wait", disc,
    // 3 checksums, Redump.
    if (!PollToTheEnd(8, [](const std::vector<std::string>& lines) {
          return std::find(lines.begin(), lines.end(), kFinished) != lines.end();
        }, &r))
      return r;
    const LONGLONG end = Now();
    std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), kFinished), lines.end());
    r.wallSeconds = Seconds(end - RecordTicks("CONSOLE command"));
    r.peakPrivateBytes = std::max(r.peakPrivateBytes, PrivateBytes(true));
    MenuCommand(kIdMenuExit);
    WaitExit(10000);
    for (const std::string& s : RecordTexts("STATS ack_turnaround_us")) r.turnaround = s;
    DeleteFileA(path.c_str());
    return r;
  }

  // One verification (File > Verify Image…), timed from the open dialog's OK to the last line of
  // the log: of the image at `path` (`names` empty), to its record's line; or of the files `names`
  // in the folder `path` chosen together, to the summary line.
  ExtractionResult Verify(const std::string& path, const std::vector<std::string>& names = {}) {
    ExtractionResult r;
    if (!Launch("record=off")) return r;
    MenuCommand(kIdMenuVerifyImage);
    HWND dlg = WaitSaveDialog();
    if (!dlg) return r;
    if (!names.empty()) ChooseFiles(dlg, path, names);  // the folder gone to, then the names sent with OK
    const LONGLONG start = Now();
    if (names.empty()) SaveAs(dlg, path);
    // One image: the file's line, the disc's, 3 checksums, Redump's and the record's. Several: a
    // line above theirs and the summary below.
    const std::string last = names.empty() ? "Record: " : std::to_string(names.size()) + " images: ";
    if (!PollToTheEnd(names.empty() ? 7 : (LRESULT)names.size() + 2, [&](const std::vector<std::string>& lines) {
          return Unwrapped(lines).back().rfind(last, 0) == 0;
        }, &r))
      return r;
    r.wallSeconds = Seconds(Now() - start);
    r.peakPrivateBytes = std::max(r.peakPrivateBytes, PrivateBytes(true));
    MenuCommand(kIdMenuExit);
    WaitExit(10000);
    return r;
  }

  // Mean time of one packet of a GameCube extraction over the modelled link, in ms, from the
  // program's ACK writes: `timed` packets after `skipped` ones (0 when the run failed). With
  // `programSetsTimer` false the program's FT_SetLatencyTimer fails, so the timer stays at 16 ms.
  double PacketMsOverTheLink(uint32_t bytesPerSecond, uint32_t discReadUs, bool programSetsTimer, int skipped,
                             int timed) {
    char config[160];
    snprintf(config, sizeof config, "link_bytes_per_s=%u;packet_delay_us=%u;stall=%d%s", bytesPerSecond,
             discReadUs, skipped + timed + 1, programSetsTimer ? "" : ";fail=FT_SetLatencyTimer");
    if (!Launch(config)) return 0;
    ConnectOk();
    EXPECT_EQ(RecordTexts("FT_SetLatencyTimer"),
              std::vector<std::string>{programSetsTimer ? "FT_SetLatencyTimer 2 -> 0" : "FT_SetLatencyTimer 2 -> 4"});
    const std::string path = PathInFolder("link.iso");
    StartExtraction(kGameCube, path);
    // Reads the record rarely, so the driver takes little of the machine from the program.
    std::vector<RecordLine> acks;
    const double expectedMs = 1000.0 * PACKET_SIZE / bytesPerSecond + 30;
    const DWORD start = GetTickCount();
    while ((int)acks.size() <= skipped + timed && GetTickCount() - start < (skipped + timed) * expectedMs * 2) {
      Sleep(250);
      acks.clear();
      for (const RecordLine& l : Record())
        if (l.text == "FT_Write aa -> 0 sent=1") acks.push_back(l);
    }
    MenuCommand(kIdMenuExit);
    WaitExit(10000);
    DeleteFileA(path.c_str());
    if ((int)acks.size() <= skipped + timed) {
      ADD_FAILURE() << config << ": " << acks.size() << " packets acknowledged";
      return 0;
    }
    return (atof(acks[skipped + timed].time.c_str()) - atof(acks[skipped].time.c_str())) / timed;
  }
};

// "h:mm:ss" of a number of seconds.
std::string Duration(double seconds) {
  const long s = lround(seconds);
  char text[32];
  snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

TEST_F(TransferBench, GameCubeAgainstThePlainLoop) {
  const std::string folder = BenchFolder(Folder());
  printf("folder: %s\n", folder.c_str());
  PlainLoopResult best{1e9, 1e9};
  double overSimulator = 1e9;
  HashTimes hashing;
  ExtractionResult fastest;
  fastest.wallSeconds = 1e9;
  for (int round = 0; round < 3; round++) {
    PlainLoopResult p = PlainLoop(folder + "\\plain.bin");
    double s = PlainLoopOverTheSimulator(folder + "\\plain-sim.bin");
    HashTimes h = HashOnlyPass();
    ExtractionResult e = Extract(kGameCube, folder + "\\gamecube.iso");
    printf("round %d: plain loop %.3f s, plain loop over the simulator %.3f s, slowest hash alone %.3f s, extraction "
           "%.3f s\n",
           round + 1, p.wallSeconds, s, h.Slowest(), e.wallSeconds);
    KeepFastest(h, &hashing);
    if (s > 0 && s < overSimulator) overSimulator = s;
    fflush(stdout);
    if (p.wallSeconds < best.wallSeconds) best.wallSeconds = p.wallSeconds;
    if (p.medianBlockUs < best.medianBlockUs) best.medianBlockUs = p.medianBlockUs;
    if (e.wallSeconds > 0 && e.wallSeconds < fastest.wallSeconds) fastest = e;
    TearDown();
    SetUp();
  }
  printf("1. GameCube image, best of 3: extraction %.3f s, plain loop %.3f s, ratio %.3f (target <= 1.15)\n",
         fastest.wallSeconds, best.wallSeconds, fastest.wallSeconds / best.wallSeconds);
  printf("   the same loop fed by the simulated adapter: %.3f s; the program takes %.3f times that\n", overSimulator,
         fastest.wallSeconds / overSimulator);
  const double bytes = double(ImageSize(kExtractMethods[kGameCube]));
  printf("   hashing over the same bytes in memory, in blocks, best of 3: %s\n", HashFigures(hashing, bytes).c_str());
  printf("   extraction against the slowest hash alone: %.3f s / %.3f s = %.3f (target <= 1.10); against the three "
         "side by side: %.3f\n",
         fastest.wallSeconds, hashing.Slowest(), fastest.wallSeconds / hashing.Slowest(),
         fastest.wallSeconds / hashing.sideBySide);
  printf("2. ACK turnaround: %s; plain loop checksum + write + flush of one block: median %.1f us (target: median "
         "turnaround <= floor + 15 us)\n",
         fastest.turnaround.c_str(), best.medianBlockUs);
  printf("3. peak private bytes during the extraction: GameCube %.2f MB", fastest.peakPrivateBytes / 1048576.0);
  ULARGE_INTEGER freeBytes;
  if (GetDiskFreeSpaceExA(folder.c_str(), &freeBytes, NULL, NULL) && freeBytes.QuadPart > 8700ull << 20) {
    ExtractionResult dl = Extract(kWiiDual, folder + "\\dual.iso");
    printf(", Wii dual layer %.2f MB (difference %.2f MB, target <= 1 MB; dual layer extracted in %.1f s)\n",
           dl.peakPrivateBytes / 1048576.0,
           ((double)dl.peakPrivateBytes - (double)fastest.peakPrivateBytes) / 1048576.0, dl.wallSeconds);
  } else {
    printf("; Wii dual layer skipped: not enough space in %s\n", folder.c_str());
  }
}

// The verification of an image file against the least it can take: the longer of a plain read of
// the file and the hash-only pass over the same bytes, side by side in one run.
TEST_F(TransferBench, VerificationAgainstAPlainReadAndTheHashOnlyPass) {
  const std::string folder = BenchFolder(Folder());
  const std::string image = folder + "\\verify.iso";
  const uint64_t size = ImageSize(kExtractMethods[kGameCube]);
  const uint32_t readBytes = 4u << 20;  // the program's read
  ASSERT_TRUE(WriteServedImage(image, kGameCube, size));
  double plainRead = 1e9;
  HashTimes hashing;
  ExtractionResult fastest;
  fastest.wallSeconds = 1e9;
  for (int round = 0; round < 3; round++) {
    const double p = PlainRead(image, readBytes);
    const HashTimes h = HashOnlyPass(readBytes);
    ExtractionResult v = Verify(image);
    printf("round %d: plain read %.3f s, slowest hash alone %.3f s, verification %.3f s\n", round + 1, p, h.Slowest(),
           v.wallSeconds);
    fflush(stdout);
    if (p > 0) plainRead = std::min(plainRead, p);
    KeepFastest(h, &hashing);
    if (v.wallSeconds > 0 && v.wallSeconds < fastest.wallSeconds) fastest = v;
    TearDown();
    SetUp();
  }
  DeleteFileA(image.c_str());
  const double floor = std::max(plainRead, hashing.Slowest());
  printf("4. verification of a GameCube image, best of 3: plain read %.3f s (%.0f MB/s), verification %.3f s "
         "(%.0f MB/s),\n   peak private bytes %.2f MB\n",
         plainRead, size / plainRead / 1e6, fastest.wallSeconds, size / fastest.wallSeconds / 1e6,
         fastest.peakPrivateBytes / 1048576.0);
  printf("   hashing over the same bytes in memory, in reads, best of 3: %s\n", HashFigures(hashing, size).c_str());
  printf("   verification against the longer of the plain read and the slowest hash alone: %.3f s / %.3f s = %.3f "
         "(target <= 1.10); against the three side by side: %.3f\n",
         fastest.wallSeconds, floor, fastest.wallSeconds / floor, fastest.wallSeconds / hashing.sideBySide);
}

// Four GameCube images chosen together (File > Verify Image… with several files) beside four
// verifications of one, in one run; the four are hard links of one image, so no room is needed.
TEST_F(TransferBench, FourImagesTogetherAgainstFourTimesOne) {
  // A folder of their own: the test's folder is emptied between the runs.
  const std::string bin = BinFolder();
  const std::string folder =
      BenchFolder(bin.substr(0, bin.find_last_of('\\')) + "\\e2e-tmp") + "\\FourImages";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string image = folder + "\\verify.iso";
  ASSERT_TRUE(WriteServedImage(image, kGameCube, ImageSize(kExtractMethods[kGameCube])));
  std::vector<std::string> names;
  for (int i = 1; i <= 4; i++) {
    names.push_back("Disc " + std::to_string(i) + ".iso");
    ASSERT_TRUE(CreateHardLinkA((folder + "\\" + names.back()).c_str(), image.c_str(), nullptr));
  }
  double single = 0;
  for (const std::string& name : names) {
    ExtractionResult v = Verify(folder + "\\" + name);
    single += v.wallSeconds;
    TearDown();
    SetUp();
  }
  ExtractionResult together = Verify(folder, names);
  for (const std::string& name : names) DeleteFileA((folder + "\\" + name).c_str());
  DeleteFileA(image.c_str());
  RemoveDirectoryA(folder.c_str());
  printf("5. four GameCube images verified together %.3f s, four times one %.3f s (ratio %.3f)\n",
         together.wallSeconds, single, single > 0 ? together.wallSeconds / single : 0.0);
}

TEST_F(TransferBench, LatencyTimerOverTheModelledLink) {
  constexpr int kSkipped = 3, kTimed = 300;
  constexpr uint32_t kDiscReadUs = 5000;
  static const struct { const char* label; uint32_t bytesPerSecond; } kRates[] = {{"1 MB/s", 1000000},
                                                                                  {"300 KB/s", 300000}};
  printf("6. The adapter's latency timer over the modelled link: %d packets a row (62-byte USB packets, ACKs on "
         "1 ms frames,\n   the console reads a block in %u ms); whole discs projected from them\n",
         kTimed, kDiscReadUs / 1000);
  printf("   wire rate  timer   per packet   GameCube  Wii single  Wii dual\n");
  double gameCube[2][2] = {};  // [rate][timer 16 ms, 2 ms]
  for (int r = 0; r < 2; r++) {
    for (int programSetsTimer = 0; programSetsTimer < 2; programSetsTimer++) {
      if (r + programSetsTimer > 0) {
        TearDown();
        SetUp();
      }
      const uint32_t rate = kRates[r].bytesPerSecond;
      const double packetMs = PacketMsOverTheLink(rate, kDiscReadUs, programSetsTimer, kSkipped, kTimed);
      // A disc is its packets and its tail; the tail waits like a packet for the ACK before it,
      // the console's read and the timer, and goes on the wire in its own time.
      const double waitMs = packetMs - 1000.0 * PACKET_SIZE / rate;
      printf("   %-9s  %2d ms  %8.2f ms", kRates[r].label, programSetsTimer ? 2 : 16, packetMs);
      for (int m = 0; m < EXTRACT_METHOD_COUNT; m++) {
        const ExtractMethod& disc = kExtractMethods[m];
        const double tailMs = disc.tailSize ? waitMs + 1000.0 * disc.tailSize / rate : 0;
        const double seconds = (disc.fullPackets * packetMs + tailMs) / 1000;
        if (m == kGameCube) gameCube[r][programSetsTimer] = seconds;
        printf("  %10s", Duration(seconds).c_str());
      }
      printf("\n");
      fflush(stdout);
    }
  }
  for (int r = 0; r < 2; r++)
    printf("   GameCube at %s: %.1f%% shorter with the timer at 2 ms%s\n", kRates[r].label,
           100 * (1 - gameCube[r][1] / gameCube[r][0]), r == 0 ? " (target >= 15%)" : "");
}

}  // namespace
}  // namespace kavrel_test
