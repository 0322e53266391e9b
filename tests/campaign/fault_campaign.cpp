// Fault campaign: whole extractions against the simulated adapter, each one planned from a seed
// (method, bad packets, a stall, bad replies, device errors, a stop, Exit or the close box, a kill,
// a full disk), then checked for what must hold whatever happens:
//   1. the image holds exactly the acknowledged blocks, byte for byte, and the tail only when the
//      end is "finished" (one written but unacknowledged block only where the acknowledgement
//      could not go out: a kill, or the adapter gone with the application; the end of the process
//      may also have cut that block's write short);
//   2. the end shown (box, log) is the one for what happened, and none for a kill;
//   3. the program is idle again (a new extraction starts) or ended with exit code 0 in time;
//   4. no call on a closed handle, and exactly one FT_Close when the program ends;
//   5. peak private memory does not grow with the transfer.
// Each seed is one test (Seeds/Campaign.Run/seed_N), so a failing seed is named and can be run
// alone; the table of the whole campaign is printed at the end.
//
//   fault_campaign.exe --seeds=N [--first=S]   seeds S .. S+N-1 (S defaults to 1)
//
// GameCube images go to the RAM disk of tests/with-ram-disks.sh that holds one (KAVREL_IMAGE_DISK),
// which another program fills up in the full-disk runs; without it the images go to the test's
// folder and the full-disk runs are left out. Wii images, which the program wants room for, always
// go to the test's folder.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "e2e/extraction.h"
#include "extract/protocol.h"

namespace kavrel_test {
namespace {

std::vector<uint64_t> gSeeds;  // filled by main before the tests are registered

// splitmix64: the same plan from the same seed on every build.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return (int)Below(100) < percent; }

 private:
  uint64_t state_;
};

// What ends the extraction, if anything does. Bad packets come on top of any of them.
enum class Ending { None, BadReply, Stall, BadTail, ReadError, WriteError, AckTimeout, Stop, Exit, CloseBox, Kill, DiskFull };
// When the user acts.
enum class Moment { Handshake, Loop, Stall, Tail, AfterTail };
enum class Action { None, Stop, Exit, CloseBox, Kill };

// The ends a run can have, as the user sees them.
enum class End {
  Running, Finished, Stopped, NoFirstReply, WrongFirstReply, NoSecondReply, WrongSecondReply, TailError,
  FileError, LastFileError, ReadError, WriteError, PacketReadFailed, Exited, Killed, Unknown
};

const char* EndName(End e) {
  static const char* const kNames[] = {
      "still running", "finished", "stopped", "no first reply", "wrong first reply", "no second reply",
      "wrong second reply", "transmit error (tail or ACK)", "file error", "file error on the tail", "device error on a read",
      "device error on a write", "fatal packet read", "program left (Exit, close box)", "killed", "unknown box"};
  return kNames[(int)e];
}

// Every box an extraction can end with: what it shows, and which end it stands for.
struct KnownBox {
  const char* text;
  const char* caption;
  IconKind icon;
  bool ownedByMainWindow;
  End end;
};
const KnownBox kBoxes[] = {
    {"DVD Extract operation stopped", "DVD Stopped", IconKind::None, false, End::Stopped},
    {"Error sending Extract DVD command", "USB Error", IconKind::Error, false, End::NoFirstReply},
    {"DVD Extract Error. Exiting", "USB Error", IconKind::Error, false, End::WrongFirstReply},
    {"Error getting second response. Please check connection and retry", "USB Error", IconKind::Error, false,
     End::NoSecondReply},
    {"2. Wrong reply from console. Exiting", "USB Error", IconKind::Error, false, End::WrongSecondReply},
    {"Error: USB Transmit Error", "USB Error", IconKind::Error, false, End::TailError},
    {"Error: Couldn't write to file", "File Error", IconKind::Error, false, End::FileError},
    {"Error: Couldn't write last packet to file", "File Error", IconKind::Error, false, End::LastFileError},
    {"Error: Fatal USB Read Error", "TRANSMIT ERROR", IconKind::Error, true, End::ReadError},
    {"Error: Fatal USB Write Error", "TRANSMIT ERROR", IconKind::Error, true, End::WriteError},
    {"Fatal Error. Exiting", "DVD Error", IconKind::Error, false, End::PacketReadFailed},
};

// Threads that Wine's save dialog starts in the program and keeps.
constexpr int kSaveDialogThreads = 1;

struct Plan {
  uint64_t seed = 0;
  int method = kGameCube;
  Ending ending = Ending::None;
  Action action = Action::None;
  Moment moment = Moment::Loop;
  uint64_t atBlock = 0;          // Loop: act once the file holds this many blocks
  uint32_t stallPacket = 0;      // Moment::Stall
  End badReplyEnd = End::Running;
  int64_t roomBytes = -1;        // full disk: what is left free once the console has been asked
  Action atTheBox = Action::None;  // Exit or the close box while the end's box is shown
  std::vector<std::string> settings;  // KAVREL_SIM_CONFIG items
  std::vector<std::string> faults;    // what was injected, by kind, for the table
};

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

std::string Format(const char* format, uint64_t a, uint64_t b = 0) {
  char buf[128];
  snprintf(buf, sizeof buf, format, (unsigned long long)a, (unsigned long long)b);
  return buf;
}

template <typename T, size_t N>
T Pick(Rng& rng, const std::pair<T, int> (&weighted)[N]) {
  int total = 0;
  for (const auto& w : weighted) total += w.second;
  int x = (int)rng.Below(total);
  for (const auto& w : weighted) {
    if (x < w.second) return w.first;
    x -= w.second;
  }
  return weighted[0].first;
}

Plan MakePlan(uint64_t seed, bool imageDisk) {
  Rng rng(seed);
  Plan p;
  p.seed = seed;
  static const std::pair<Ending, int> kEndings[] = {
      {Ending::None, 10},      {Ending::BadReply, 6}, {Ending::Stall, 10},    {Ending::BadTail, 5},
      {Ending::ReadError, 9},  {Ending::WriteError, 9}, {Ending::Stop, 16},   {Ending::Exit, 7},
      {Ending::CloseBox, 7},   {Ending::Kill, 13},    {Ending::DiskFull, 8}, {Ending::AckTimeout, 5},
  };
  p.ending = Pick(rng, kEndings);
  if (p.ending == Ending::DiskFull && !imageDisk) p.ending = Ending::Kill;

  // Runs that end early in the packet loop may be Wii discs; the rest are GameCube discs, which
  // the simulator serves in seconds.
  const bool early = p.ending == Ending::Stall || p.ending == Ending::ReadError || p.ending == Ending::WriteError ||
                     p.ending == Ending::AckTimeout ||
                     p.ending == Ending::Stop || p.ending == Ending::Exit || p.ending == Ending::CloseBox ||
                     p.ending == Ending::Kill;
  if (early && rng.Chance(20)) p.method = rng.Chance(50) ? kWiiSingle : kWiiDual;
  const ExtractMethod& m = kExtractMethods[p.method];
  const uint32_t packets = m.fullPackets;
  const uint32_t span = p.method == kGameCube ? packets : 3000;  // where the ending lands
  auto& s = p.settings;
  auto& f = p.faults;
  bool needCap = false;

  switch (p.ending) {
    case Ending::None:
      break;
    case Ending::BadReply: {
      static const struct { const char* setting; const char* fault; End end; } kReplies[] = {
          {"reply1=none", "missing reply", End::NoFirstReply},
          {"reply1=55", "wrong reply", End::WrongFirstReply},
          {"preload=00", "wrong reply", End::WrongFirstReply},
          {"reply2=none", "missing reply", End::NoSecondReply},
          {"reply2=ab", "wrong reply", End::WrongSecondReply},
      };
      const auto& r = kReplies[rng.Below(5)];
      s.push_back(r.setting);
      f.push_back(r.fault);
      p.badReplyEnd = r.end;
      if (r.end == End::NoFirstReply || r.end == End::NoSecondReply) needCap = true;
      break;
    }
    case Ending::Stall: {
      static const std::pair<Action, int> kActions[] = {
          {Action::Stop, 5}, {Action::Exit, 2}, {Action::CloseBox, 2}, {Action::Kill, 2}};
      p.stallPacket = (uint32_t)rng.Below(span);
      p.action = Pick(rng, kActions);
      p.moment = Moment::Stall;
      s.push_back(Format("stall=%llu", p.stallPacket));
      f.push_back("stall");
      if (rng.Chance(70)) needCap = true;
      break;
    }
    case Ending::BadTail:
      if (rng.Chance(50)) {
        s.push_back("tail_mode=short");
        f.push_back("short tail");
      } else {
        s.push_back("tail_mode=drop");
        f.push_back("missing tail");
      }
      break;
    case Ending::ReadError:
      if (rng.Chance(50)) {
        s.push_back(Format("fail_read_packet=%llu", rng.Below(span)));
      } else {  // any read: the two replies, a packet, the tail
        const uint64_t reads = 2 + span + (kExtractMethods[p.method].tailSize > 0 && span == packets ? 1 : 0);
        s.push_back(Format("fail=FT_Read@%llu", rng.Between(1, reads)));
      }
      f.push_back("device error on a read");
      break;
    case Ending::WriteError:
      if (rng.Chance(50))
        s.push_back(Format("fail_write_ack=%llu", rng.Below(span)));
      else  // any write: the command byte, an ACK or a RESEND
        s.push_back(Format("fail=FT_Write@%llu", rng.Between(1, 1 + span)));
      f.push_back("device error on a write");
      break;
    case Ending::AckTimeout:
      s.push_back(Format("timeout_write_ack=%llu", rng.Below(span)));
      f.push_back("ACK write out of time");
      break;
    case Ending::Stop: {
      static const std::pair<Moment, int> kMoments[] = {
          {Moment::Handshake, 3}, {Moment::Loop, 8}, {Moment::Tail, 3}, {Moment::AfterTail, 2}};
      p.action = Action::Stop;
      p.moment = Pick(rng, kMoments);
      if (p.moment != Moment::Loop) p.method = kGameCube;
      break;
    }
    case Ending::Exit:
    case Ending::CloseBox:
    case Ending::Kill:
      p.action = p.ending == Ending::Exit ? Action::Exit : p.ending == Ending::CloseBox ? Action::CloseBox : Action::Kill;
      p.moment = rng.Chance(10) ? Moment::Handshake : Moment::Loop;
      break;
    case Ending::DiskFull: {
      // Whole pages of the RAM disk: some blocks and part of the next, or every block and part of
      // the tail.
      const uint64_t blocks = rng.Chance(25) ? packets : rng.Below(packets);
      const uint64_t pages = rng.Below(blocks == packets ? m.tailSize / 4096 : kBlock / 4096);
      p.roomBytes = (int64_t)(blocks * kBlock + pages * 4096);
      // Another program fills the disk while the console takes its time to answer.
      s.push_back("reply_delay_ms=3000");
      f.push_back("full disk");
      break;
    }
  }
  if (p.action == Action::Stop) f.push_back(p.moment == Moment::Handshake ? "stop at the handshake"
                                            : p.moment == Moment::Tail    ? "stop at the tail"
                                            : p.moment == Moment::AfterTail ? "stop after the tail"
                                                                             : "stop in the loop");
  if (p.action == Action::Exit) f.push_back("File > Exit");
  if (p.action == Action::CloseBox) f.push_back("close box");
  if (p.action == Action::Kill) f.push_back("kill");
  if (p.moment == Moment::Loop && p.action != Action::None) p.atBlock = rng.Below(span);
  if (p.moment == Moment::Tail && rng.Chance(50)) {
    s.push_back("tail_mode=drop");  // the tail read then waits, and the stop lands in it
    f.push_back("missing tail");
  }
  if (p.moment == Moment::Handshake) {
    // The replies come late, so the user's action lands while the worker waits for them.
    s.push_back(Format("reply_delay_ms=%llu", rng.Between(100, 700)));
    if (p.action == Action::Stop) s.push_back("timeout_cap_ms=1500");
  }

  // Bad packets on the way, each delivered bad a few times and then good.
  static const char* const kDamage[][2] = {
      {"data", "damaged data"}, {"trailer", "damaged trailer"}, {"short", "short packet"}, {"drop", "missing packet"}};
  std::vector<std::string> damage;
  for (uint64_t n = rng.Below(4); n > 0; n--) {
    const auto& d = kDamage[rng.Below(4)];
    const uint64_t times = rng.Between(1, 3);
    damage.push_back(Format("%llu:", rng.Below(span)) + d[0] + (times > 1 ? Format("x%llu", times) : ""));
    f.push_back(d[1]);
    if (!strcmp(d[0], "drop")) needCap = rng.Chance(80) || needCap;
  }
  if (!damage.empty()) s.push_back("damage=" + Join(damage, ","));
  if (p.action != Action::Exit && p.action != Action::CloseBox && p.action != Action::Kill && rng.Chance(15)) {
    p.atTheBox = rng.Chance(50) ? Action::Exit : Action::CloseBox;
    f.push_back("leave while the end's box is shown");
  }
  // A read that cannot be satisfied waits 2000 ms (60000 ms for a reply); most runs cut that short.
  // Not while the replies are late on purpose.
  if (needCap && p.moment != Moment::Handshake && p.ending != Ending::DiskFull) s.push_back(Format("timeout_cap_ms=%llu", rng.Chance(50) ? 50 : 300));
  // A slower console spreads a timed action over more of the packet cycle.
  // Each delayed packet costs about a millisecond of the system's timers, so only the first few
  // thousand packets come slowly.
  if (p.action != Action::None && p.moment == Moment::Loop && rng.Chance(40)) {
    p.atBlock = std::min<uint64_t>(p.atBlock, rng.Below(3000));
    s.push_back(Format("packet_delay_us=%llu", rng.Between(10, 150)));
    f.push_back("slow console");
  }
  return p;
}

// ---- The table ----

struct Stats {
  int runs = 0;
  std::map<std::string, int> faults, ends;
  uint64_t acknowledged = 0, lost = 0;
  int wrongMessages = 0, hangs = 0, closedHandleCalls = 0, otherProblems = 0;
  int cutWrites = 0;  // ends of the process that left part of an unacknowledged block
  uint64_t peakMin = ~0ull, peakMax = 0, growthMax = 0;
  std::vector<uint64_t> failedSeeds;
  double seconds = 0;
} gStats;

enum class Problem { Lost, WrongMessage, Hang, ClosedHandle, Other };

class Campaign : public ExtractionTest, public ::testing::WithParamInterface<uint64_t> {
 protected:
  void Fail(Problem kind, const std::string& what) {
    switch (kind) {
      case Problem::Lost: break;  // counted in blocks
      case Problem::WrongMessage: gStats.wrongMessages++; break;
      case Problem::Hang: gStats.hangs++; break;
      case Problem::ClosedHandle: gStats.closedHandleCalls++; break;
      case Problem::Other: gStats.otherProblems++; break;
    }
    ADD_FAILURE() << "seed " << plan_.seed << ": " << what;
  }

  uint64_t PeakPrivateBytes() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    return GetProcessMemoryInfo(Process(), &pmc, sizeof pmc) ? pmc.PeakPagefileUsage : 0;
  }

  int ThreadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    int n = 0;
    for (BOOL more = Thread32First(snap, &te); more; more = Thread32Next(snap, &te))
      n += te.th32OwnerProcessID == GetProcessId(Process());
    CloseHandle(snap);
    return n;
  }

  // Blocks in the image so far; notes the peak memory once the transfer has begun.
  uint64_t BlocksOnDisk() {
    int64_t size = FileSize(path_);
    uint64_t blocks = size < 0 ? 0 : (uint64_t)size / kBlock;
    if (blocks > 0 && peakAtStart_ == 0) peakAtStart_ = PeakPrivateBytes();
    return blocks;
  }

  // What the program shows now: an end, or End::Running.
  End Observe(MessageBoxSeen* box) {
    if (!Running()) return End::Exited;
    *box = CurrentMessageBox();
    if (box->hwnd) {
      for (const KnownBox& k : kBoxes)
        if (box->text == k.text) return k.end;
      return End::Unknown;
    }
    std::vector<std::string> log = LogLines();
    if (std::find(log.begin(), log.end(), kFinished) != log.end()) return End::Finished;
    return End::Running;
  }

  // Waits until the file holds `blocks` blocks, or the extraction ended on its own first.
  void WaitForBlocks(uint64_t blocks) {
    MessageBoxSeen box;
    for (DWORD start = GetTickCount(), n = 0; GetTickCount() - start < 300000; n++) {
      if (BlocksOnDisk() >= blocks) return;
      if (n % 50 == 49 && Observe(&box) != End::Running) return;
      Sleep(1);
    }
  }

  void Act(Action action) {
    peakAtEnd_ = PeakPrivateBytes();
    switch (action) {
      case Action::None: return;
      case Action::Stop: ClickButton(kIdStop); return;
      case Action::Exit: MenuCommand(kIdMenuExit); return;
      case Action::CloseBox: CloseBox(); return;
      case Action::Kill:
        TerminateProcess(Process(), 1);
        WaitForSingleObject(Process(), 5000);
        return;
    }
  }

  // The user's action at its moment.
  void ActAtTheMoment(Rng& rng) {
    const uint32_t packets = kExtractMethods[plan_.method].fullPackets;
    MessageBoxSeen box;
    switch (plan_.moment) {
      case Moment::Handshake:
        WaitRecord("CONSOLE command", 10000);
        Sleep((DWORD)rng.Below(900));
        break;
      case Moment::Loop:
        WaitForBlocks(plan_.atBlock);
        Sleep((DWORD)rng.Below(3));
        break;
      case Moment::Stall: {
        char line[32];
        snprintf(line, sizeof line, "Resending Packet %x", plan_.stallPacket);
        WaitFor(
            [&] {
              std::vector<std::string> log = LogLines();
              BlocksOnDisk();
              return std::find(log.begin(), log.end(), line) != log.end() || Observe(&box) != End::Running;
            },
            300000);
        break;
      }
      case Moment::Tail:
        WaitForBlocks(packets);
        break;
      case Moment::AfterTail:
        return;  // after the end, see Drive
    }
    if (plan_.action != Action::None) Act(plan_.action);
  }

  // Waits for the end. A transfer that makes no progress for a while is stopped as a user would
  // (once, and only where the plan leaves the console silent); anything else that stands still is
  // a hang.
  End WaitForEnd(MessageBoxSeen* box) {
    const bool userStops = plan_.moment == Moment::Handshake && plan_.action == Action::Stop;
    const DWORD quietLimitMs = userStops ? 4000 : 15000;
    bool stopped = false;
    int64_t lastSize = -1;
    DWORD lastChange = GetTickCount();
    for (;;) {
      End e = Observe(box);
      if (e != End::Running) {
        if (e != End::Exited) peakAtEnd_ = PeakPrivateBytes();
        return e;
      }
      BlocksOnDisk();
      const int64_t size = FileSize(path_);
      if (size != lastSize) {
        lastSize = size;
        lastChange = GetTickCount();
      } else if (GetTickCount() - lastChange > quietLimitMs) {
        if (!userStops || stopped) return End::Running;
        ClickButton(kIdStop);  // the console was stopped before the packets began: stop again
        stopped = true;
        lastChange = GetTickCount();
      }
      Sleep(20);
    }
  }

  // Exit code of a program that is ending, or -1 when it does not end within the bound. Boxes
  // other than `shown` must not appear meanwhile.
  int WaitForExitCode(DWORD boundMs, HWND shown = nullptr) {
    MessageBoxSeen box;
    DWORD start = GetTickCount();
    while (Running() && GetTickCount() - start < boundMs) {
      box = CurrentMessageBox();
      if (box.hwnd && box.hwnd != shown) {
        Fail(Problem::WrongMessage, "a box while the program ends: \"" + box.caption + "\": " + box.text);
        DismissBox(box);
      }
      Sleep(20);
    }
    if (Running()) return -1;
    DWORD code = 0;
    GetExitCodeProcess(Process(), &code);
    return (int)code;
  }

  // The ends this plan may have, given what the record says happened.
  std::vector<End> AllowedEnds(const std::vector<std::string>& record) {
    auto has = [&](const char* prefix) {
      for (const std::string& l : record)
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    };
    auto count = [&](const char* prefix) {
      int n = 0;
      for (const std::string& l : record) n += l.rfind(prefix, 0) == 0;
      return n;
    };
    switch (plan_.ending) {
      case Ending::None: return {End::Finished};
      case Ending::BadReply: return {plan_.badReplyEnd};
      case Ending::BadTail: return {End::TailError};
      case Ending::ReadError: return {End::ReadError};
      case Ending::WriteError: return {End::WriteError};
      case Ending::AckTimeout: return {End::TailError};
      case Ending::DiskFull:
        return {plan_.roomBytes < (int64_t)(kExtractMethods[plan_.method].fullPackets * kBlock) ? End::FileError
                                                                                                 : End::LastFileError};
      case Ending::Exit:
      case Ending::CloseBox: return {End::Exited};
      case Ending::Kill: return {End::Killed};
      case Ending::Stall:
        return {plan_.action == Action::Stop ? End::Stopped
                : plan_.action == Action::Kill ? End::Killed
                                               : End::Exited};
      case Ending::Stop:
        break;
    }
    switch (plan_.moment) {
      case Moment::Handshake: {
        // Which reply the worker was waiting for when the console stopped answering.
        int replies = count("FT_Read 1 -> 0 got=1");
        return {replies == 0 ? End::NoFirstReply : replies == 1 ? End::NoSecondReply : End::Stopped};
      }
      case Moment::AfterTail: return {End::Finished};
      default:
        // A stop while the console still streamed must end as stopped; one that came after the
        // console had sent the tail races with the tail read and the end test.
        if (has("CONSOLE stop at")) return {End::Stopped};
        return {End::Stopped, End::Finished, End::TailError};
    }
  }

  // Checks the image against the acknowledged blocks.
  void CheckImage(End end, uint64_t acked) {
    const ExtractMethod& m = kExtractMethods[plan_.method];
    const int64_t size = std::max<int64_t>(FileSize(path_), 0);
    const uint64_t same = MatchingBytes(path_, plan_.method, (uint64_t)size);
    const uint64_t ackedBytes = acked * kBlock;
    if (same < ackedBytes) {
      uint64_t lost = acked - same / kBlock;
      gStats.lost += lost;
      Fail(Problem::Lost, Format("%llu acknowledged blocks missing or damaged from block %llu", lost, same / kBlock));
      return;
    }
    if (same < (uint64_t)size) Fail(Problem::Other, Format("byte %llu after the acknowledged blocks is wrong", same));
    const int64_t extra = size - (int64_t)ackedBytes;
    const bool allBlocks = acked == m.fullPackets;
    bool ok = extra == 0;
    switch (end) {
      case End::Finished: ok = allBlocks && extra == m.tailSize; break;
      case End::Stopped: ok = extra == 0 || (allBlocks && extra == m.tailSize); break;
      // An ACK out of time ends the transfer after its block was written.
      case End::TailError: ok = extra == (plan_.ending == Ending::AckTimeout ? (int64_t)kBlock : 0); break;
      // What the full disk took of the block or the tail that did not fit.
      case End::FileError: ok = !allBlocks && extra < (int64_t)kBlock; break;
      case End::LastFileError: ok = allBlocks && extra < m.tailSize; break;
      // The process ended with the worker on its way: the acknowledgement of the last block
      // written could not go out, and the end of the process (a kill, or the exit that takes the
      // worker with it) may cut that block's write short between two pages. What is there of it
      // is checked byte for byte above.
      case End::Killed:
      case End::Exited:
      case End::ReadError:
      case End::WriteError:
        ok = extra <= (int64_t)(allBlocks ? m.tailSize : kBlock);
        if (extra % kBlock != 0 && !(allBlocks && extra == m.tailSize)) gStats.cutWrites++;
        break;
      default: break;
    }
    // Every block that found room on a full disk was acknowledged.
    if (plan_.roomBytes >= 0 && acked != std::min<uint64_t>(m.fullPackets, plan_.roomBytes / kBlock))
      Fail(Problem::Other, Format("%llu blocks acknowledged on a disk with room for %llu bytes", acked, plan_.roomBytes));
    if (!ok)
      Fail(Problem::Other, Format("the image holds %llu bytes beyond the %llu acknowledged blocks", extra, acked) +
                               " for the end \"" + EndName(end) + "\"");
  }

  void CheckRecord(End end, bool programEnded) {
    std::vector<std::string> texts = RecordTexts();
    int closes = 0;
    for (const std::string& t : texts) {
      if (t.rfind("VIOLATION", 0) == 0) Fail(Problem::ClosedHandle, t);
      closes += t.rfind("FT_Close", 0) == 0;
    }
    const int wantCloses = end == End::Killed ? 0 : 1;
    if (programEnded && closes != wantCloses)
      Fail(Problem::ClosedHandle, Format("%llu FT_Close calls, expected %llu", closes, wantCloses));
  }

  Plan plan_;
  std::string path_;
  uint64_t peakAtStart_ = 0, peakAtEnd_ = 0;
};

TEST_P(Campaign, Run) {
  const DWORD started = GetTickCount();
  const char* imageDisk = getenv("KAVREL_IMAGE_DISK");
  plan_ = MakePlan(GetParam(), imageDisk != nullptr);
  Rng rng(plan_.seed ^ 0x5eed);  // the moments, apart from the plan
  const std::string config = Join(plan_.settings, ";");
  printf("seed %llu: %s; %s\n", (unsigned long long)plan_.seed, kStatusLine[plan_.method], config.c_str());
  gStats.runs++;
  for (const std::string& f : plan_.faults) gStats.faults[f]++;

  const bool onImageDisk = imageDisk && plan_.method == kGameCube;
  const std::string folder = onImageDisk ? imageDisk : Folder();
  path_ = folder + Format("\\seed-%llu.iso", plan_.seed);
  const std::string filler = folder + "\\filler.bin";
  DeleteFileA(path_.c_str());
  ASSERT_TRUE(Launch(config));
  ConnectOk();
  const int idleThreads = ThreadCount() + kSaveDialogThreads;
  StartExtraction(plan_.method, path_);
  if (plan_.roomBytes >= 0) {
    WaitRecord("CONSOLE command", 10000);
    if (!WriteFileOfSize(filler, FreeBytes(folder) - plan_.roomBytes) || FreeBytes(folder) != (uint64_t)plan_.roomBytes ||
        !RecordTexts("CONSOLE reply").empty())
      Fail(Problem::Other, "the disk could not be filled in time");
  }

  ActAtTheMoment(rng);
  MessageBoxSeen box;
  End end = End::Killed;
  int exitCode = -1;
  if (plan_.action == Action::Kill) {
    // Nothing to see.
  } else if (plan_.action == Action::Exit || plan_.action == Action::CloseBox) {
    exitCode = WaitForExitCode(10000);
    end = End::Exited;
  } else {
    end = WaitForEnd(&box);
  }
  gStats.ends[EndName(end)]++;

  // 2. The end shown, and 3. back to idle or ended.
  const std::vector<End> allowed = AllowedEnds(RecordTexts());
  const bool expected = std::find(allowed.begin(), allowed.end(), end) != allowed.end();
  if (end == End::Running) {
    Fail(Problem::Hang, "no end, and no progress");
  } else if (!expected) {
    std::string want;
    for (End e : allowed) want += std::string(want.empty() ? "" : " or ") + EndName(e);
    Fail(Problem::WrongMessage, std::string("ended as \"") + EndName(end) + "\", expected " + want +
                                    (box.hwnd ? " (box \"" + box.caption + "\": " + box.text + ")" : ""));
  }
  if (box.hwnd) {
    for (const KnownBox& k : kBoxes) {
      if (box.text != k.text) continue;
      if (box.caption != k.caption || box.icon != k.icon || (box.owner == MainDialog()) != k.ownedByMainWindow)
        Fail(Problem::WrongMessage, "the box \"" + box.text + "\" has caption \"" + box.caption + "\", icon " +
                                        IconName(box.icon) + (box.owner ? ", an owner" : ", no owner"));
    }
  }
  const bool deviceError = end == End::ReadError || end == End::WriteError;
  if (box.hwnd && plan_.atTheBox != Action::None) {
    Act(plan_.atTheBox);  // the box goes with the program
    exitCode = WaitForExitCode(10000, box.hwnd);
  } else if (box.hwnd) {
    DismissBox(box);
  }
  if (box.hwnd && plan_.atTheBox != Action::None) {
    // Ended with the box.
  } else if (deviceError) {
    exitCode = WaitForExitCode(10000);
  } else if (end != End::Exited && end != End::Killed && end != End::Running) {
    const bool handshakeEnd = end == End::NoFirstReply || end == End::WrongFirstReply ||
                              end == End::NoSecondReply || end == End::WrongSecondReply;
    if (end != End::Finished && !handshakeEnd && !WaitLog({}, 5000))
      Fail(Problem::WrongMessage, "the log was not emptied at the end");
    if (end == End::Finished && plan_.moment == Moment::AfterTail) {
      ClickButton(kIdStop);
      if (!WaitRecord("FT_Write ba", 5000)) Fail(Problem::Other, "Stop Extract sent nothing");
      ExpectNoMessageBox(300);
    }
    // A new extraction starts.
    PressExtract();
    HWND dlg = CurrentSaveDialog();
    if (!dlg) {
      Fail(Problem::Hang, "no new extraction can start after the end");
    } else {
      CancelSave(dlg);
      if (!WaitLog({}, 5000)) Fail(Problem::WrongMessage, "the cancelled save dialog did not empty the log");
    }
    // 3. No thread left behind: the workers have ended.
    if (!WaitFor([&] { return ThreadCount() <= idleThreads; }, 3000))
      Fail(Problem::Hang, Format("%llu threads at idle, expected %llu", ThreadCount(), idleThreads));
    MenuCommand(kIdMenuExit);
    exitCode = WaitForExitCode(10000);
  } else if (end == End::Running) {
    TerminateProcess(Process(), 99);
    WaitForSingleObject(Process(), 5000);
  }
  if (end != End::Killed && end != End::Running && exitCode != 0)
    Fail(exitCode < 0 ? Problem::Hang : Problem::Other,
         exitCode < 0 ? "the program did not end within 10 s" : "exit code " + std::to_string(exitCode));
  if (Running()) {
    TerminateProcess(Process(), 99);
    WaitForSingleObject(Process(), 5000);
  }

  // 1. The image, 4. the adapter's calls, 5. memory.
  uint64_t acked = 0;
  for (const std::string& t : RecordTexts("FT_Write aa -> 0 ")) acked += t == "FT_Write aa -> 0 sent=1";
  gStats.acknowledged += acked;
  CheckImage(end, acked);
  CheckRecord(end, true);
  if (peakAtEnd_) {
    gStats.peakMin = std::min(gStats.peakMin, peakAtEnd_);
    gStats.peakMax = std::max(gStats.peakMax, peakAtEnd_);
  }
  if (peakAtStart_ && peakAtEnd_ > peakAtStart_) {
    const uint64_t growth = peakAtEnd_ - peakAtStart_;
    gStats.growthMax = std::max(gStats.growthMax, growth);
    if (growth > (2u << 20)) Fail(Problem::Other, Format("peak private bytes grew by %llu during the transfer", growth));
  }
  printf("seed %llu: %s, %llu blocks acknowledged, file %lld bytes, peak %.2f MB, %.1f s\n",
         (unsigned long long)plan_.seed, EndName(end), (unsigned long long)acked, (long long)FileSize(path_),
         peakAtEnd_ / 1048576.0, (GetTickCount() - started) / 1000.0);
  // The RAM disk serves the next runs; an image in the test's folder stays when the run failed.
  if (onImageDisk) DeleteFileA(path_.c_str());
  DeleteFileA(filler.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, Campaign, ::testing::ValuesIn(gSeeds),
                         [](const ::testing::TestParamInfo<uint64_t>& i) {
                           return "seed_" + std::to_string((unsigned long long)i.param);
                         });

// Collects the seeds of the failed runs for the table.
class FailedSeeds : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (info.result()->Failed() && info.value_param()) gStats.failedSeeds.push_back(strtoull(info.value_param(), 0, 10));
  }
};

void PrintTable() {
  const Stats& s = gStats;
  printf("\n==== fault campaign: %d runs in %.0f s ====\n", s.runs, s.seconds);
  printf("faults injected:\n");
  for (const auto& f : s.faults) printf("  %-36s %6d\n", f.first.c_str(), f.second);
  printf("ends:\n");
  for (const auto& e : s.ends) printf("  %-36s %6d\n", e.first.c_str(), e.second);
  printf("blocks acknowledged                   %llu\n", (unsigned long long)s.acknowledged);
  printf("blocks lost                           %llu\n", (unsigned long long)s.lost);
  printf("wrong messages                        %d\n", s.wrongMessages);
  printf("hangs                                 %d\n", s.hangs);
  printf("calls on closed handles               %d\n", s.closedHandleCalls);
  printf("other failed checks                   %d\n", s.otherProblems);
  printf("process ends that cut a block's write  %d (the part written is exact, and unacknowledged)\n", s.cutWrites);
  if (s.peakMax)
    printf("peak private memory                   %.2f .. %.2f MB (largest growth during a transfer %.2f MB)\n",
           s.peakMin / 1048576.0, s.peakMax / 1048576.0, s.growthMax / 1048576.0);
  printf("failing seeds                         ");
  for (uint64_t seed : s.failedSeeds) printf(" %llu", (unsigned long long)seed);
  printf(s.failedSeeds.empty() ? " none\n" : "\n");
}

}  // namespace
}  // namespace kavrel_test

int main(int argc, char** argv) {
  using namespace kavrel_test;
  uint64_t count = 20, first = 1;
  for (int i = 1; i < argc; i++) {
    if (!strncmp(argv[i], "--seeds=", 8)) count = strtoull(argv[i] + 8, nullptr, 10);
    if (!strncmp(argv[i], "--first=", 8)) first = strtoull(argv[i] + 8, nullptr, 10);
  }
  for (uint64_t s = first; s < first + count; s++) gSeeds.push_back(s);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSeeds);
  const DWORD start = GetTickCount();
  int status = RUN_ALL_TESTS();
  gStats.seconds = (GetTickCount() - start) / 1000.0;
  PrintTable();
  return status;
}
