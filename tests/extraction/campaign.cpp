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

#include "support.h"
#include "tests/campaign/campaign_common.h"

namespace extraction {
namespace {

using namespace campaign;

std::vector<uint64_t> gSeeds;  // filled by main before the tests are registered

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// What ends the run, if anything does. Bad packets come on top of any of them.
enum class Ending { None, BadReply, Stall, BadTail, ReadError, WriteError, AckTimeout, Stop, Kill, DiskFull };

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
  bool slowHandshake = false;      // the run waits out the handshake's 60 s time-out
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
      BadTail(rng, s, f);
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
      WriteError(rng, span, "ftdi_write_data", s, f);
      break;
    case Ending::AckTimeout:
      AckTimeout(rng, span, s, f);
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
    case Ending::DiskFull:
      p.roomBytes = FullDisk(rng, m, s, f);
      break;
  }
  if (p.signal) {
    static const char* const kMomentNames[] = {"at the handshake", "in the loop", "at the stall", "at the tail",
                                               "after the tail"};
    f.push_back(std::string(p.signal == SIGKILL ? "kill" : "stop") + " " + kMomentNames[(int)p.moment]);
    f.push_back(std::string("signal ") + SignalName(p.signal));
  }
  if (p.moment == Moment::Loop && p.signal) p.atBlock = rng.Below(span);
  if (p.moment == Moment::Tail) MaybeNoTail(rng, s, f);
  if (p.moment == Moment::Handshake) {
    // The replies come late, so the signal lands while the program waits for them.
    s.push_back(Format("reply_delay_ms=%llu", rng.Between(100, 700)));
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
  if (p.signal && p.moment == Moment::Loop && rng.Chance(40)) SlowConsole(rng, p.atBlock, s, f);
  if (p.method == kGameCube && !p.check && p.roomBytes < 0 && rng.Chance(25)) p.autoMethod = true;
  return p;
}

// ---- The table ----

Stats gStats;

class Campaign : public ::testing::TestWithParam<uint64_t> {
 protected:
  void Fail(Problem kind, const std::string& what) { gStats.Fail(plan_.seed, kind, what); }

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

  // How long the program may take to end after the signal: a read in flight ends within 2 s; the
  // handshake's reads are short.
  double SignalBound() const { return plan_.moment == Moment::Handshake ? 2 : 10; }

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
      case Moment::Handshake: return {End::Stopped};  // while the replies were due, or after them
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
    // A stop heard while the replies were due leaves no image: it held nothing.
    const bool stoppedInHandshake = end == End::Stopped && record_.Count("ftdi_read_data 1 -> 1") < 2;
    if (stoppedInHandshake && FileSize(image_) >= 0) Fail(Problem::Other, "the image of a stopped handshake is there");
    const int64_t size = std::max<int64_t>(FileSize(image_), 0);
    const uint64_t same = MatchingBytes(image_, Served(plan_.method, Join(plan_.settings, ";")), (uint64_t)size);
    campaign::CheckImage(gStats, plan_.seed, m, plan_.roomBytes, acked, size, same, ExtraAllowed(end), EndName(end));
  }

  // What the end lets the image hold after the acknowledged blocks. A device error on an ACK ends
  // the program, which leaves its block whole; a kill may come between a block's write and its
  // ACK, or in the write.
  Extra ExtraAllowed(End end) const {
    switch (end) {
      case End::Finished: return Extra::Tail;
      case End::Stopped: return Extra::NoneOrTail;
      case End::TailError: return plan_.ending == Ending::AckTimeout ? Extra::Block : Extra::None;
      case End::FileError: return Extra::PartOfABlock;
      case End::LastFileError: return Extra::PartOfTheTail;
      case End::ReadError:
      case End::WriteError: return Extra::NoneOrBlock;
      case End::Killed: return Extra::CutShort;
      default: return Extra::None;
    }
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
  gStats.NotePeak(plan_.seed, peakAtStartKb_ * 1024, peakAtEnd * 1024);
  const double seconds = Now() - started;
  gStats.NoteTime(plan_.seed, seconds);
  printf("seed %llu: %s, exit %s, %llu blocks acknowledged, image %lld bytes, peak %.1f MB, %.1f s\n",
         (unsigned long long)plan_.seed, EndName(end),
         run_.exited ? std::to_string(run_.exitCode).c_str() : SignalName(run_.termSignal), (unsigned long long)acked,
         (long long)FileSize(image_), peakAtEnd / 1024.0, seconds);
  unlink(filler.c_str());
  if (onImageDisk) unlink(image_.c_str());  // the RAM disk serves the next runs
  if (onImageDisk) unlink(recordPath_.c_str());
  if (!HasFailure()) RemoveTree(folder);  // a failed run's folder stays, image and all
}

INSTANTIATE_TEST_SUITE_P(Seeds, Campaign, ::testing::ValuesIn(gSeeds), SeedTestName);

}  // namespace
}  // namespace extraction

int main(int argc, char** argv) {
  using namespace extraction;
  gSeeds = SeedsFromArgs(argc, argv);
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
  return RunCampaign(argc, argv, gStats, "fault campaign (native kavrel)", "peak memory");
}
