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

#include "e2e/extraction.h"
#include "extract/protocol.h"
#include "tests/campaign/campaign_common.h"

namespace kavrel_test {
namespace {

using namespace campaign;

std::vector<uint64_t> gSeeds;  // filled by main before the tests are registered

// What ends the extraction, if anything does. Bad packets come on top of any of them.
enum class Ending { None, BadReply, Stall, BadTail, ReadError, WriteError, AckTimeout, Stop, Exit, CloseBox, Kill, DiskFull };
// What the user does.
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
      BadTail(rng, s, f);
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
      WriteError(rng, span, "FT_Write", s, f);
      break;
    case Ending::AckTimeout:
      AckTimeout(rng, span, s, f);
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
    case Ending::DiskFull:
      p.roomBytes = FullDisk(rng, m, s, f);
      break;
  }
  if (p.action == Action::Stop) f.push_back(p.moment == Moment::Handshake ? "stop at the handshake"
                                            : p.moment == Moment::Tail    ? "stop at the tail"
                                            : p.moment == Moment::AfterTail ? "stop after the tail"
                                                                             : "stop in the loop");
  if (p.action == Action::Exit) f.push_back("File > Exit");
  if (p.action == Action::CloseBox) f.push_back("close box");
  if (p.action == Action::Kill) f.push_back("kill");
  if (p.moment == Moment::Loop && p.action != Action::None) p.atBlock = rng.Below(span);
  if (p.moment == Moment::Tail) MaybeNoTail(rng, s, f);
  if (p.moment == Moment::Handshake) {
    // The replies come late, so the user's action lands while the worker waits for them; no read is
    // cut short, so a wait that missed a stop would stand still.
    s.push_back(Format("reply_delay_ms=%llu", rng.Between(100, 700)));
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
  if (p.action != Action::None && p.moment == Moment::Loop && rng.Chance(40)) SlowConsole(rng, p.atBlock, s, f);
  return p;
}

// ---- The table ----

Stats gStats;

class Campaign : public ExtractionTest, public ::testing::WithParamInterface<uint64_t> {
 protected:
  void Fail(Problem kind, const std::string& what) { gStats.Fail(plan_.seed, kind, what); }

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

  // Waits for the end; a program that stands still too long hangs.
  End WaitForEnd(MessageBoxSeen* box) {
    const DWORD quietLimitMs = 15000;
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
        return End::Running;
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
        Fail(Problem::WrongEnd, "a box while the program ends: \"" + box.caption + "\": " + box.text);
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
      case Moment::Handshake: return {End::Stopped};  // while the replies were due, or after them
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
    const int64_t size = std::max<int64_t>(FileSize(path_), 0);
    const uint64_t same = MatchingBytes(path_, plan_.method, (uint64_t)size);
    campaign::CheckImage(gStats, plan_.seed, kExtractMethods[plan_.method], plan_.roomBytes, acked, size, same,
                         ExtraAllowed(end), EndName(end));
  }

  // What the end lets the image hold after the acknowledged blocks. The process ended with the
  // worker on its way (a kill, the exit that takes the worker with it, or a device error, after
  // which the program ends): the last block written may be there, perhaps cut short.
  Extra ExtraAllowed(End end) const {
    switch (end) {
      case End::Finished: return Extra::Tail;
      case End::Stopped: return Extra::NoneOrTail;
      case End::TailError: return plan_.ending == Ending::AckTimeout ? Extra::Block : Extra::None;
      case End::FileError: return Extra::PartOfABlock;
      case End::LastFileError: return Extra::PartOfTheTail;
      case End::Killed:
      case End::Exited:
      case End::ReadError:
      case End::WriteError: return Extra::CutShort;
      default: return Extra::None;
    }
  }

  void CheckRecord(End end, bool programEnded) {
    std::vector<std::string> texts = RecordTexts();
    int closes = 0;
    for (const std::string& t : texts) {
      if (t.rfind("VIOLATION", 0) == 0) Fail(Problem::Adapter, t);
      closes += t.rfind("FT_Close", 0) == 0;
    }
    const int wantCloses = end == End::Killed ? 0 : 1;
    if (programEnded && closes != wantCloses)
      Fail(Problem::Adapter, Format("%llu FT_Close calls, expected %llu", closes, wantCloses));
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
    Fail(Problem::WrongEnd, std::string("ended as \"") + EndName(end) + "\", expected " + want +
                                (box.hwnd ? " (box \"" + box.caption + "\": " + box.text + ")" : ""));
  }
  if (box.hwnd) {
    for (const KnownBox& k : kBoxes) {
      if (box.text != k.text) continue;
      if (box.caption != k.caption || box.icon != k.icon || (box.owner == MainDialog()) != k.ownedByMainWindow)
        Fail(Problem::WrongEnd, "the box \"" + box.text + "\" has caption \"" + box.caption + "\", icon " +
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
      Fail(Problem::WrongEnd, "the log was not emptied at the end");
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
      if (!WaitLog({}, 5000)) Fail(Problem::WrongEnd, "the cancelled save dialog did not empty the log");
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
  gStats.NotePeak(plan_.seed, peakAtStart_, peakAtEnd_);
  printf("seed %llu: %s, %llu blocks acknowledged, file %lld bytes, peak %.2f MB, %.1f s\n",
         (unsigned long long)plan_.seed, EndName(end), (unsigned long long)acked, (long long)FileSize(path_),
         peakAtEnd_ / 1048576.0, (GetTickCount() - started) / 1000.0);
  // The RAM disk serves the next runs; an image in the test's folder stays when the run failed.
  if (onImageDisk) DeleteFileA(path_.c_str());
  DeleteFileA(filler.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, Campaign, ::testing::ValuesIn(gSeeds), SeedTestName);

}  // namespace
}  // namespace kavrel_test

int main(int argc, char** argv) {
  using namespace kavrel_test;
  gSeeds = SeedsFromArgs(argc, argv);
  return RunCampaign(argc, argv, gStats, "fault campaign", "peak private memory");
}
