// Fault campaign with the native kavrel: whole `kavrel dump` runs (and some `kavrel check` runs)
// against the simulated libftdi1, each planned from a seed (the disc and method, bad packets, a
// stall, bad replies, a short or missing tail, device errors, an ACK out of time, a stop by
// SIGINT, SIGTERM or SIGHUP at some moment, SIGKILL, a full disk), then checked for what must hold
// whatever happens:
//   1. the image holds exactly the acknowledged blocks, byte for byte, and the tail only when the
//      end is "finished" (one more block only where its acknowledgement could not go out: a device
//      error, an ACK out of time, a kill; a kill may also have cut that block's write short); the
//      acknowledged blocks are those the console counted, and a block whose packet was already in
//      when the stop came, written and acknowledged after the stop byte;
//   2. the end (exit code, the boxes on standard error, the last line of standard output) is the
//      one for what happened, and the dump's record is there only for a finished dump;
//   3. the process ended in time: within 10 s of a stop (70 s while it waits for a reply), and it
//      never stood still without an end;
//   4. the adapter was closed once (never after a kill) and no call came on a closed device;
//   5. peak memory (the process's VmHWM, sampled while it runs) did not grow during the transfer.
// Each seed is one test (Seeds/Campaign.Run/seed_N), so a failing seed is named and can be run
// alone; the table of the whole campaign is printed at the end.
//
//   extraction_campaign --seeds=N [--first=S]   seeds S .. S+N-1 (S defaults to 1)
//   extraction_campaign --seeds=N [--first=S] --plans   what each of them injects, without running it
//
// GameCube images go to the RAM disk of tests/with-ram-disks.sh that holds one
// (KAVREL_IMAGE_DISK_DIR), which another program fills up in the full-disk runs; without it the
// images go to the run's folder and the full-disk runs are left out. Wii images, which the program
// wants room for, always go to the run's folder.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "support.h"

namespace extraction {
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

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string Format(const char* format, uint64_t a, uint64_t b = 0) {
  char buf[160];
  snprintf(buf, sizeof buf, format, (unsigned long long)a, (unsigned long long)b);
  return buf;
}

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

// What ends the run, if anything does. Bad packets come on top of any of them.
enum class Ending { None, BadReply, Stall, BadTail, ReadError, WriteError, AckTimeout, Stop, Kill, DiskFull };
// When the signal comes.
enum class Moment { Handshake, Loop, Stall, Tail, AfterTail };

// The ends a run can have, as the program tells them.
enum class End {
  Finished, Stopped, NoFirstReply, WrongFirstReply, NoSecondReply, WrongSecondReply, TailError, FileError,
  LastFileError, ReadError, WriteError, PacketReadFailed, Killed, Hang, Unknown
};

const char* EndName(End e) {
  static const char* const kNames[] = {
      "finished", "stopped", "no first reply", "wrong first reply", "no second reply", "wrong second reply",
      "transmit error (tail or ACK)", "file error", "file error on the tail", "device error on a read",
      "device error on a write", "fatal packet read", "killed", "no end (killed by the campaign)", "unknown end"};
  return kNames[(int)e];
}

// Every box a run can end with, as kavrel prints it, and the end it stands for.
const std::pair<const char*, End> kBoxes[] = {
    {"kavrel: DVD Stopped: DVD Extract operation stopped", End::Stopped},
    {"kavrel: USB Error: Error sending Extract DVD command", End::NoFirstReply},
    {"kavrel: USB Error: DVD Extract Error. Exiting", End::WrongFirstReply},
    {"kavrel: USB Error: Error getting second response. Please check connection and retry", End::NoSecondReply},
    {"kavrel: USB Error: 2. Wrong reply from console. Exiting", End::WrongSecondReply},
    {"kavrel: USB Error: Error: USB Transmit Error", End::TailError},
    {"kavrel: File Error: Error: Couldn't write to file", End::FileError},
    {"kavrel: File Error: Error: Couldn't write last packet to file", End::LastFileError},
    {"kavrel: TRANSMIT ERROR: Error: Fatal USB Read Error", End::ReadError},
    {"kavrel: TRANSMIT ERROR: Error: Fatal USB Write Error", End::WriteError},
    {"kavrel: DVD Error: Fatal Error. Exiting", End::PacketReadFailed},
};
// After a stop that the job ended otherwise than stopped (a reply that never came once the console
// heard the stop, a tail cut short), kavrel says the user asked for it.
const char kStoppedAfterAll[] = "kavrel: Stopped";

const char* SignalName(int s) {
  return s == SIGINT ? "SIGINT" : s == SIGTERM ? "SIGTERM" : s == SIGHUP ? "SIGHUP" : s == SIGKILL ? "SIGKILL" : "none";
}

struct Plan {
  uint64_t seed = 0;
  bool check = false;              // kavrel check instead of kavrel dump
  bool checkRecord = false;        // check --record FILE
  int method = kGameCube;          // the disc, and the method that reads it
  bool autoMethod = false;         // --method auto (GameCube discs only)
  Ending ending = Ending::None;
  int signal = 0;                  // sent at `moment`; 0 for none
  Moment moment = Moment::Loop;
  uint64_t atBlock = 0;            // Loop: once the console counted this many ACKs
  uint32_t stallPacket = 0;        // Moment::Stall
  End badReplyEnd = End::Finished;
  bool slowHandshake = false;      // the run waits out the handshake's 60 s read
  int64_t roomBytes = -1;          // full disk: what is left free once the console has been asked
  std::vector<std::string> settings;  // KAVREL_SIM_CONFIG items
  std::vector<std::string> faults;    // what was injected, by kind, for the table
};

Plan MakePlan(uint64_t seed, bool imageDisk) {
  Rng rng(seed);
  Plan p;
  p.seed = seed;
  static const std::pair<Ending, int> kEndings[] = {
      {Ending::None, 10},     {Ending::BadReply, 6},    {Ending::Stall, 10},    {Ending::BadTail, 5},
      {Ending::ReadError, 9}, {Ending::WriteError, 9},  {Ending::AckTimeout, 5}, {Ending::Stop, 22},
      {Ending::Kill, 14},     {Ending::DiskFull, 10},
  };
  p.ending = Pick(rng, kEndings);
  p.check = p.ending != Ending::DiskFull && rng.Chance(12);
  p.checkRecord = p.check && rng.Chance(50);
  if (p.ending == Ending::DiskFull && !imageDisk) p.ending = Ending::Kill;

  // Runs that end early in the packet loop may be Wii discs; the rest are GameCube discs, which
  // the simulator serves in seconds.
  const bool early = p.ending == Ending::Stall || p.ending == Ending::ReadError || p.ending == Ending::WriteError ||
                     p.ending == Ending::AckTimeout || p.ending == Ending::Stop || p.ending == Ending::Kill;
  if (early && rng.Chance(20)) p.method = rng.Chance(50) ? kWiiSingle : kWiiDual;
  const ExtractMethod& m = kExtractMethods[p.method];
  const uint32_t packets = m.fullPackets;
  const uint32_t span = p.method == kGameCube ? packets : 3000;  // where the ending lands
  auto& s = p.settings;
  auto& f = p.faults;
  static const int kStops[] = {SIGINT, SIGTERM, SIGHUP};

  switch (p.ending) {
    case Ending::None:
      break;
    case Ending::BadReply: {
      // A reply that never comes is waited for 60 s (the program's own time-out, which the
      // simulated libftdi does not shorten): less often than a wrong one.
      static const std::pair<int, int> kReplies[] = {{0, 1}, {1, 3}, {2, 2}, {3, 1}, {4, 3}};
      static const struct { const char* setting; const char* fault; End end; } kReply[] = {
          {"reply1=none", "missing reply", End::NoFirstReply},
          {"reply1=55", "wrong reply", End::WrongFirstReply},
          {"preload=00", "wrong reply", End::WrongFirstReply},
          {"reply2=none", "missing reply", End::NoSecondReply},
          {"reply2=ab", "wrong reply", End::WrongSecondReply},
      };
      const auto& r = kReply[Pick(rng, kReplies)];
      s.push_back(r.setting);
      f.push_back(r.fault);
      p.badReplyEnd = r.end;
      p.slowHandshake = r.end == End::NoFirstReply || r.end == End::NoSecondReply;
      break;
    }
    case Ending::Stall:
      p.stallPacket = (uint32_t)rng.Below(span);
      p.signal = rng.Chance(70) ? kStops[rng.Below(3)] : SIGKILL;
      p.moment = Moment::Stall;
      s.push_back(Format("stall=%llu", p.stallPacket));
      f.push_back("stall");
      break;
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
      } else {
        // Any read call: the replies, a packet (at least four calls of 16 KiB each), the tail.
        const uint64_t calls = 2 + 4ull * span + (m.tailSize > 0 && span == packets ? 3 : 0);
        s.push_back(Format("fail=ftdi_read_data@%llu", rng.Between(1, calls)));
      }
      f.push_back("device error on a read");
      break;
    case Ending::WriteError:
      if (rng.Chance(50))
        s.push_back(Format("fail_write_ack=%llu", rng.Below(span)));
      else  // any write: the command byte, an ACK or a RESEND
        s.push_back(Format("fail=ftdi_write_data@%llu", rng.Between(1, 1 + span)));
      f.push_back("device error on a write");
      break;
    case Ending::AckTimeout:
      s.push_back(Format("timeout_write_ack=%llu", rng.Below(span)));
      f.push_back("ACK write out of time");
      break;
    case Ending::Stop: {
      static const std::pair<Moment, int> kMoments[] = {
          {Moment::Handshake, 2}, {Moment::Loop, 8}, {Moment::Tail, 3}, {Moment::AfterTail, 2}};
      p.signal = kStops[rng.Below(3)];
      p.moment = Pick(rng, kMoments);
      if (p.moment != Moment::Loop) p.method = kGameCube;
      if (p.moment == Moment::AfterTail && p.check) p.moment = Moment::Tail;  // a check writes no image
      break;
    }
    case Ending::Kill:
      p.signal = SIGKILL;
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
  if (p.signal) {
    static const char* const kMomentNames[] = {"at the handshake", "in the loop", "at the stall", "at the tail",
                                               "after the tail"};
    f.push_back(std::string(p.signal == SIGKILL ? "kill" : "stop") + " " + kMomentNames[(int)p.moment]);
    f.push_back(std::string("signal ") + SignalName(p.signal));
  }
  if (p.moment == Moment::Loop && p.signal) p.atBlock = rng.Below(span);
  if (p.moment == Moment::Tail && rng.Chance(50)) {
    s.push_back("tail_mode=drop");  // the tail read then waits, and the stop lands in it
    f.push_back("missing tail");
  }
  if (p.moment == Moment::Handshake) {
    // The replies come late, so the signal lands while the program waits for them. A stop the
    // console hears before it replied leaves the program waiting out the 60 s read.
    s.push_back(Format("reply_delay_ms=%llu", rng.Between(100, 700)));
    p.slowHandshake = p.signal != SIGKILL;
  }

  // Bad packets on the way, each delivered bad a few times and then good. A missing packet costs
  // the program's 2 s read time-out each time.
  static const char* const kDamage[][2] = {
      {"data", "damaged data"}, {"trailer", "damaged trailer"}, {"short", "short packet"}, {"drop", "missing packet"}};
  std::vector<std::string> damage;
  for (uint64_t n = rng.Below(4); n > 0; n--) {
    const auto& d = kDamage[rng.Below(4)];
    const uint64_t times = rng.Between(1, 3);
    damage.push_back(Format("%llu:", rng.Below(span)) + d[0] + (times > 1 ? Format("x%llu", times) : ""));
    f.push_back(d[1]);
  }
  if (!damage.empty()) s.push_back("damage=" + Join(damage, ","));
  // A slower console spreads a signal over more of the packet cycle. Each delayed packet costs
  // the simulator's timer, so only the first few thousand packets come slowly.
  if (p.signal && p.moment == Moment::Loop && rng.Chance(40)) {
    p.atBlock = std::min<uint64_t>(p.atBlock, rng.Below(3000));
    s.push_back(Format("packet_delay_us=%llu", rng.Between(10, 150)));
    f.push_back("slow console");
  }
  if (p.method == kGameCube && !p.check && p.roomBytes < 0 && rng.Chance(25)) p.autoMethod = true;
  return p;
}

// ---- The table ----

struct Stats {
  int runs = 0;
  std::map<std::string, int> commands, faults, ends;
  uint64_t acknowledged = 0, lost = 0;
  int wrongEnds = 0, hangs = 0, adapterProblems = 0, otherProblems = 0;
  int cutWrites = 0;  // kills that left part of an unacknowledged block
  uint64_t peakMinKb = ~0ull, peakMaxKb = 0, growthMaxKb = 0;
  std::vector<uint64_t> failedSeeds;
  double seconds = 0, slowest = 0;
  uint64_t slowestSeed = 0;
} gStats;

enum class Problem { Lost, WrongEnd, Hang, Adapter, Other };

class Campaign : public ::testing::TestWithParam<uint64_t> {
 protected:
  void Fail(Problem kind, const std::string& what) {
    switch (kind) {
      case Problem::Lost: break;  // counted in blocks
      case Problem::WrongEnd: gStats.wrongEnds++; break;
      case Problem::Hang: gStats.hangs++; break;
      case Problem::Adapter: gStats.adapterProblems++; break;
      case Problem::Other: gStats.otherProblems++; break;
    }
    ADD_FAILURE() << "seed " << plan_.seed << ": " << what;
  }

  // Reads the record's new lines and notes when it last grew; samples the peak memory, and notes
  // it once the transfer is under way (the hashing ring of 16 packets filled).
  void Watch() {
    const size_t before = record_.Texts().size();
    record_.Update();
    if (record_.Texts().size() != before) lastProgress_ = Now();
    for (size_t i = before; i < record_.Texts().size(); i++) {
      const std::string& t = record_.Texts()[i];
      consoleAcks_ += t.rfind("CONSOLE ack ", 0) == 0;
      commandSeen_ = commandSeen_ || t.rfind("CONSOLE command", 0) == 0;
      tailSeen_ = tailSeen_ || t.rfind("CONSOLE tail", 0) == 0;
    }
    if (++watches_ % 16 == 0) run_.SamplePeak();
    if (peakAtStartKb_ == 0 && consoleAcks_ >= 64) peakAtStartKb_ = run_.SamplePeak();
  }

  // How long the program may take to end after the signal: a read in flight ends within 2 s, and
  // the handshake's within 60 s.
  double SignalBound() const { return plan_.moment == Moment::Handshake ? 70 : 10; }

  // Waits, watching, until `done` or the end of the process; false when it stood still too long,
  // went on too long after the signal, or ran longer than any run may.
  template <typename Done>
  bool WatchUntil(Done done) {
    const double quietLimit = plan_.slowHandshake ? 75 : 20;
    for (;;) {
      Watch();
      if (done() || !run_.Running()) return true;
      const double now = Now();
      if (now - lastProgress_ > quietLimit || now - startedAt_ > 900) return false;
      if (signalledAt_ > 0 && now - signalledAt_ > SignalBound() + 5) return false;
      usleep(1000);
    }
  }

  bool OutputHas(const std::string& prefix, bool err = false) {
    for (const std::string& l : err ? run_.ErrLines() : run_.OutLines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // The signal at its moment; false when the run stood still before it came.
  bool SignalAtTheMoment(Rng& rng) {
    bool waited = true;
    switch (plan_.moment) {
      case Moment::Handshake:
        waited = WatchUntil([&] { return commandSeen_; });
        usleep((useconds_t)rng.Below(900) * 1000);
        break;
      case Moment::Loop:
        waited = WatchUntil([&] { return commandSeen_ && consoleAcks_ >= plan_.atBlock; });
        usleep((useconds_t)rng.Below(3) * 1000);
        break;
      case Moment::Stall: {
        const std::string line = Format("Resending Packet %llx", plan_.stallPacket);
        int n = 0;
        waited = WatchUntil([&] { return ++n % 20 == 0 && OutputHas(line); });
        break;
      }
      case Moment::Tail:
        waited = WatchUntil([&] { return tailSeen_; });
        break;
      case Moment::AfterTail: {
        int n = 0;
        waited = WatchUntil([&] { return ++n % 20 == 0 && OutputHas("Writing to disk", true); });
        break;
      }
    }
    if (!waited) return false;
    if (run_.Running()) {
      run_.SamplePeak();
      run_.Signal(plan_.signal);
      signalledAt_ = Now();
    }
    return true;
  }

  // What the program showed: its end.
  End EndShown() {
    if (run_.termSignal == SIGKILL) return End::Killed;
    const std::vector<std::string> out = run_.OutLines();
    if (!out.empty() && out.back() == kFinished) return End::Finished;
    const std::vector<std::string> boxes = run_.BoxLines();
    if (boxes.empty()) return End::Unknown;
    for (const auto& b : kBoxes)
      if (boxes[0] == b.first) return b.second;
    return End::Unknown;
  }

  // The ends this plan may have, given what the record says happened.
  std::vector<End> AllowedEnds() {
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
      case Ending::Kill: return {End::Killed};
      case Ending::Stall: return {plan_.signal == SIGKILL ? End::Killed : End::Stopped};
      case Ending::Stop: break;
    }
    switch (plan_.moment) {
      case Moment::Handshake: {
        // Which reply the program was waiting for when the console stopped answering.
        const int replies = record_.Count("ftdi_read_data 1 -> 1");
        return {replies == 0 ? End::NoFirstReply : replies == 1 ? End::NoSecondReply : End::Stopped};
      }
      case Moment::AfterTail: return {End::Finished};
      default:
        // A stop while the console still streamed must end as stopped; one that came after the
        // console had sent the tail races with the tail read and the end test.
        if (record_.Has("CONSOLE stop at")) return {End::Stopped};
        return {End::Stopped, End::Finished, End::TailError};
    }
  }

  // 2. The end: exit code, boxes, the record of the dump or check.
  void CheckEnd(End end) {
    const std::vector<End> allowed = AllowedEnds();
    if (std::find(allowed.begin(), allowed.end(), end) == allowed.end()) {
      std::string want;
      for (End e : allowed) want += std::string(want.empty() ? "" : " or ") + EndName(e);
      Fail(Problem::WrongEnd, std::string("ended as \"") + EndName(end) + "\", expected " + want + "\n" + run_.Describe());
      return;
    }
    if (end == End::Killed) return;
    if (run_.exitCode != (end == End::Finished ? 0 : 1))
      Fail(Problem::WrongEnd, "exit code " + std::to_string(run_.exitCode) + " for \"" + EndName(end) + "\"");
    // One box, the end's; and after a stop that the job ended otherwise, the word that it was stopped.
    std::vector<std::string> boxes = run_.BoxLines();
    const bool stopSent = plan_.signal && plan_.signal != SIGKILL;
    std::vector<std::string> want;
    for (const auto& b : kBoxes)
      if (b.second == end) want.push_back(b.first);
    if (stopSent && end != End::Stopped && end != End::Finished) want.push_back(kStoppedAfterAll);
    if (boxes != want)
      Fail(Problem::WrongEnd, "standard error's boxes: " + Join(boxes, " | ") + "; expected " + Join(want, " | "));
    const std::vector<std::string> out = run_.OutLines();
    const bool finishedLine = std::find(out.begin(), out.end(), kFinished) != out.end();
    if (finishedLine != (end == End::Finished)) Fail(Problem::WrongEnd, "\"Finished Extracting Game\" for another end");
    // The record of a finished run; on the RAM disk the image leaves no room for it, which a
    // line says.
    const bool recordWritten = FileSize(recordPath_) >= 0;
    const std::string noRoom = "Warning: couldn't write the dump record " + Basename(recordPath_);
    const bool noRoomSaid = std::find(out.begin(), out.end(), noRoom) != out.end();
    if (recordPath_.empty()) return;
    if (end != End::Finished && recordWritten) Fail(Problem::WrongEnd, "a record of a run that did not finish");
    const bool recordOk = onImageDisk_ ? !recordWritten && noRoomSaid : recordWritten && !noRoomSaid;
    if (end == End::Finished && !recordOk)
      Fail(Problem::WrongEnd, onImageDisk_ ? "on a disk without room for the record: a record, or no line that says it is not"
                                           : "no record of the finished run");
  }

  static std::string Basename(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  // 1. The image against the acknowledged blocks; a check writes none, and its record only when
  // it finished.
  void CheckImage(End end, uint64_t acked, const std::string& folder) {
    const ExtractMethod& m = kExtractMethods[plan_.method];
    if (plan_.check) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name != "stdout.txt" && name != "stderr.txt" && name != "sim-record.txt" && name != "check-dumpinfo.txt")
          Fail(Problem::Other, "kavrel check wrote " + name);
      }
      return;
    }
    const int64_t size = std::max<int64_t>(FileSize(image_), 0);
    const uint64_t same = MatchingBytes(image_, Served(plan_.method, Join(plan_.settings, ";")), (uint64_t)size);
    const uint64_t ackedBytes = acked * kBlock;
    if (same < ackedBytes) {
      const uint64_t lost = acked - same / kBlock;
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
      // A device error on the ACK leaves its block written; a kill may come between a block's
      // write and its ACK, or in the write.
      case End::ReadError:
      case End::WriteError: ok = extra == 0 || extra == (int64_t)kBlock; break;
      case End::Killed:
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

  // 4. The adapter.
  void CheckAdapter(End end) {
    for (const std::string& t : record_.Texts("VIOLATION")) Fail(Problem::Adapter, t);
    const int closes = record_.Count("ftdi_usb_close");
    const int want = end == End::Killed || end == End::Hang ? 0 : 1;
    if (closes != want) Fail(Problem::Adapter, Format("%llu ftdi_usb_close calls, expected %llu", closes, want));
  }

  // The blocks the program acknowledged: those the console counted, and at most one more whose
  // packet was in when the stop came, acknowledged after the stop byte (the stopped console no
  // longer counts it).
  uint64_t Acknowledged() {
    const std::vector<std::string>& texts = record_.Texts();
    uint64_t afterStop = 0;
    bool stopSent = false;
    for (const std::string& t : texts) {
      if (t.rfind("ftdi_write_data ba", 0) == 0) stopSent = true;
      if (stopSent && t == "ftdi_write_data aa -> 1") afterStop++;
    }
    if (afterStop > 1) Fail(Problem::Other, Format("%llu ACKs after the stop byte", afterStop));
    return (uint64_t)record_.Count("CONSOLE ack ") + afterStop;
  }

  Plan plan_;
  Kavrel run_;
  SimRecord record_{""};
  std::string image_, recordPath_;
  bool onImageDisk_ = false;  // the image goes to the RAM disk that holds exactly one
  uint64_t consoleAcks_ = 0, peakAtStartKb_ = 0, watches_ = 0;
  bool commandSeen_ = false, tailSeen_ = false;  // the console heard a command, sent the tail
  double startedAt_ = 0, lastProgress_ = 0, signalledAt_ = 0;
};

TEST_P(Campaign, Run) {
  const double started = Now();
  const char* imageDisk = getenv("KAVREL_IMAGE_DISK_DIR");
  plan_ = MakePlan(GetParam(), imageDisk != nullptr);
  Rng rng(plan_.seed ^ 0x5eed);  // the moments, apart from the plan
  const std::string config = Join(plan_.settings, ";");
  static const char* const kMethodArg[] = {"gamecube", "wii", "wii-dual-layer"};
  const char* methodArg = plan_.autoMethod ? "auto" : kMethodArg[plan_.method];
  gStats.runs++;
  for (const std::string& f : plan_.faults) gStats.faults[f]++;

  const std::string folder = TestFolder(Format("campaign-seed-%llu", plan_.seed));
  const bool onImageDisk = onImageDisk_ = imageDisk && plan_.method == kGameCube && !plan_.check;
  const std::string imageFolder = onImageDisk ? imageDisk : folder;
  image_ = imageFolder + Format("/seed-%llu.iso", plan_.seed);
  const std::string filler = imageFolder + "/filler.bin";
  unlink(image_.c_str());
  std::vector<std::string> args;
  if (plan_.check) {
    args = {"check", "--method", methodArg};
    if (plan_.checkRecord) {
      recordPath_ = folder + "/check-dumpinfo.txt";
      args.push_back("--record");
      args.push_back(recordPath_);
    }
  } else {
    args = {"dump", "--method", methodArg, image_};
    recordPath_ = imageFolder + Format("/seed-%llu-dumpinfo.txt", plan_.seed);
  }
  gStats.commands[std::string("kavrel ") + args[0] + " --method " + methodArg +
                  (plan_.checkRecord ? " --record" : "")]++;
  printf("seed %llu: kavrel %s; %s\n", (unsigned long long)plan_.seed, Join(args, " ").c_str(), config.c_str());
  startedAt_ = lastProgress_ = Now();
  ASSERT_TRUE(run_.Start(folder, args, config));
  record_ = SimRecord(run_.recordPath);

  if (plan_.roomBytes >= 0) {
    WatchUntil([&] { return commandSeen_; });
    if (!WriteFileOfSize(filler, FreeBytes(imageFolder) - plan_.roomBytes) ||
        FreeBytes(imageFolder) != (uint64_t)plan_.roomBytes || (record_.Update(), record_.Has("CONSOLE reply")))
      Fail(Problem::Other, "the disk could not be filled in time");
  }

  // 3. The signal at its moment, then the end in time.
  bool inTime = !plan_.signal || SignalAtTheMoment(rng);
  if (inTime) inTime = WatchUntil([] { return false; });
  if (inTime && signalledAt_ > 0 && plan_.signal != SIGKILL) {
    const double after = run_.seconds - (signalledAt_ - startedAt_);
    if (after > SignalBound()) Fail(Problem::Hang, Format("the program ended %llu ms after the signal", (uint64_t)(after * 1000)));
  }
  End end;
  if (!inTime) {
    run_.Signal(SIGKILL);
    run_.WaitEnd(10000);
    end = End::Hang;
    Fail(Problem::Hang, "no end, and no progress\n" + run_.Describe());
  } else {
    end = EndShown();
    CheckEnd(end);
  }
  gStats.ends[EndName(end)]++;
  Watch();

  // 1. The image, 4. the adapter's calls, 5. memory.
  const uint64_t acked = Acknowledged();
  gStats.acknowledged += acked;
  CheckImage(end, acked, folder);
  CheckAdapter(end);
  const uint64_t peakAtEnd = run_.peakKb;  // the last sample before the end
  if (peakAtEnd) {
    gStats.peakMinKb = std::min(gStats.peakMinKb, peakAtEnd);
    gStats.peakMaxKb = std::max(gStats.peakMaxKb, peakAtEnd);
  }
  if (peakAtStartKb_ && peakAtEnd > peakAtStartKb_) {
    const uint64_t growth = peakAtEnd - peakAtStartKb_;
    gStats.growthMaxKb = std::max(gStats.growthMaxKb, growth);
    if (growth > 2048) Fail(Problem::Other, Format("peak memory grew by %llu KiB during the transfer", growth));
  }
  const double seconds = Now() - started;
  if (seconds > gStats.slowest) {
    gStats.slowest = seconds;
    gStats.slowestSeed = plan_.seed;
  }
  printf("seed %llu: %s, exit %s, %llu blocks acknowledged, image %lld bytes, peak %.1f MB, %.1f s\n",
         (unsigned long long)plan_.seed, EndName(end),
         run_.exited ? std::to_string(run_.exitCode).c_str() : SignalName(run_.termSignal), (unsigned long long)acked,
         (long long)FileSize(image_), peakAtEnd / 1024.0, seconds);
  unlink(filler.c_str());
  if (onImageDisk) unlink(image_.c_str());  // the RAM disk serves the next runs
  if (onImageDisk) unlink(recordPath_.c_str());
  if (!HasFailure()) RemoveTree(folder);  // a failed run's folder stays, image and all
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
  printf("\n==== fault campaign (native kavrel): %d runs in %.0f s ====\n", s.runs, s.seconds);
  printf("runs:\n");
  for (const auto& c : s.commands) printf("  %-46s %6d\n", c.first.c_str(), c.second);
  printf("faults injected:\n");
  for (const auto& f : s.faults) printf("  %-46s %6d\n", f.first.c_str(), f.second);
  printf("ends:\n");
  for (const auto& e : s.ends) printf("  %-46s %6d\n", e.first.c_str(), e.second);
  printf("blocks acknowledged                             %llu\n", (unsigned long long)s.acknowledged);
  printf("blocks lost                                     %llu\n", (unsigned long long)s.lost);
  printf("wrong ends                                      %d\n", s.wrongEnds);
  printf("hangs or late ends                              %d\n", s.hangs);
  printf("adapter not closed once, closed-call use        %d\n", s.adapterProblems);
  printf("other failed checks                             %d\n", s.otherProblems);
  printf("kills that cut a block's write                  %d (the part written is exact, and unacknowledged)\n", s.cutWrites);
  if (s.peakMaxKb)
    printf("peak memory                                     %.1f .. %.1f MB (largest growth during a transfer %.2f MB)\n",
           s.peakMinKb / 1024.0, s.peakMaxKb / 1024.0, s.growthMaxKb / 1024.0);
  if (s.runs) printf("%-48s%.1f s (seed %llu)\n", "longest run", s.slowest, (unsigned long long)s.slowestSeed);
  printf("%-47s", "failing seeds");
  for (uint64_t seed : s.failedSeeds) printf(" %llu", (unsigned long long)seed);
  printf(s.failedSeeds.empty() ? " none\n" : "\n");
}

}  // namespace
}  // namespace extraction

int main(int argc, char** argv) {
  using namespace extraction;
  uint64_t count = 20, first = 1;
  for (int i = 1; i < argc; i++) {
    if (!strncmp(argv[i], "--seeds=", 8)) count = strtoull(argv[i] + 8, nullptr, 10);
    if (!strncmp(argv[i], "--first=", 8)) first = strtoull(argv[i] + 8, nullptr, 10);
  }
  for (uint64_t s = first; s < first + count; s++) gSeeds.push_back(s);
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--plans")) {  // what each seed injects, without running it
      for (uint64_t seed : gSeeds) {
        const Plan p = MakePlan(seed, true);
        printf("seed %llu: %s%s; %s\n", (unsigned long long)seed, p.check ? "kavrel check; " : "",
               Join(p.faults, ", ").c_str(), Join(p.settings, ";").c_str());
      }
      return 0;
    }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSeeds);
  const double start = Now();
  const int status = RUN_ALL_TESTS();
  gStats.seconds = Now() - start;
  PrintTable();
  return status;
}
