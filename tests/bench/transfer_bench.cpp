// Transfer benchmark: prints figures, checks no speed. Against the simulator in its fastest mode
// it extracts a whole GameCube disc into a folder (a RAM disk by default, see scripts/bench.sh)
// and compares it with the least any correct program does there: a plain loop that checksums,
// writes and flushes the same 23762 blocks plus the tail. It also prints the simulator's ACK
// turnaround beside the plain loop's cost of one block, and the program's peak private memory
// during a GameCube and a Wii dual-layer extraction.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/extraction.h"
#include "extract/protocol.h"
#include "sim/disc_content.h"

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

  // One whole extraction of `method` into `path`, timed from the command byte to the finished log.
  ExtractionResult Extract(int method, const std::string& path) {
    ExtractionResult r;
    if (!Launch("record=off")) return r;
    ConnectOk();
    StartExtraction(method, path);
    // Polls lightly, so the driver takes little of the machine from the program: the log's line
    // count every 2 ms, the rest every 50 ms.
    HWND log = Control(kIdLog);
    for (int poll = 0;; poll++) {
      if (SendMessageA(log, LB_GETCOUNT, 0, 0) >= 3) break;  // the finished line came
      if (poll % 25 == 0) {
        if (CurrentMessageBox().hwnd) {
          ADD_FAILURE() << "a box instead of the finished end: " << CurrentMessageBox().text;
          return r;
        }
        r.peakPrivateBytes = std::max(r.peakPrivateBytes, PrivateBytes(false));
      }
      Sleep(2);
    }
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
};

TEST_F(TransferBench, GameCubeAgainstThePlainLoop) {
  const std::string folder = BenchFolder(Folder());
  printf("folder: %s\n", folder.c_str());
  PlainLoopResult best{1e9, 1e9};
  double overSimulator = 1e9;
  ExtractionResult fastest;
  fastest.wallSeconds = 1e9;
  for (int round = 0; round < 3; round++) {
    PlainLoopResult p = PlainLoop(folder + "\\plain.bin");
    double s = PlainLoopOverTheSimulator(folder + "\\plain-sim.bin");
    ExtractionResult e = Extract(kGameCube, folder + "\\gamecube.iso");
    printf("round %d: plain loop %.3f s, plain loop over the simulator %.3f s, extraction %.3f s\n", round + 1,
           p.wallSeconds, s, e.wallSeconds);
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

}  // namespace
}  // namespace kavrel_test
