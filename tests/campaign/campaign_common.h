// What the two fault campaigns share: the native one (tests/extraction/campaign.cpp, the native
// kavrel against the simulated libftdi1) and the window's (tests/campaign/fault_campaign.cpp, under
// Wine against the simulated ftd2xx.dll). The seeded generator and the pieces of a plan that both
// draw alike, the seeds from the command line, one test per seed, and the table of what the runs
// found.
//
// A seed must make the same plan on every build and after every change: both test lists pick
// seeds by number for what their plans hold. A piece of a plan belongs here only when both
// campaigns draw it in the same order from the same ranges.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "extract/protocol.h"

namespace campaign {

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

// One of `weighted`, each as likely as its weight.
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

inline std::string Format(const char* format, uint64_t a, uint64_t b = 0) {
  char buf[160];
  snprintf(buf, sizeof buf, format, (unsigned long long)a, (unsigned long long)b);
  return buf;
}

inline std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

// When the stop, the kill or the user's action comes.
enum class Moment { Handshake, Loop, Stall, Tail, AfterTail };

// ---- Pieces of a plan ----
// Each adds to `settings` (KAVREL_SIM_CONFIG items) and to `faults` (what was injected, by kind,
// for the table).
using Items = std::vector<std::string>;

// A tail cut short or never sent.
inline void BadTail(Rng& rng, Items& settings, Items& faults) {
  if (rng.Chance(50)) {
    settings.push_back("tail_mode=short");
    faults.push_back("short tail");
  } else {
    settings.push_back("tail_mode=drop");
    faults.push_back("missing tail");
  }
}

// A device error on the ACK of a packet below `span`, or on any write (`writeCall`, the library's
// write function): the command byte, an ACK or a RESEND.
inline void WriteError(Rng& rng, uint64_t span, const char* writeCall, Items& settings, Items& faults) {
  if (rng.Chance(50))
    settings.push_back(Format("fail_write_ack=%llu", rng.Below(span)));
  else
    settings.push_back(std::string("fail=") + writeCall + Format("@%llu", rng.Between(1, 1 + span)));
  faults.push_back("device error on a write");
}

inline void AckTimeout(Rng& rng, uint64_t span, Items& settings, Items& faults) {
  settings.push_back(Format("timeout_write_ack=%llu", rng.Below(span)));
  faults.push_back("ACK write out of time");
}

// A full disk: the room left once the console has been asked, in whole pages of the RAM disk:
// some blocks and part of the next, or every block and part of the tail.
inline int64_t FullDisk(Rng& rng, const ExtractMethod& m, Items& settings, Items& faults) {
  const uint64_t blocks = rng.Chance(25) ? m.fullPackets : rng.Below(m.fullPackets);
  const uint64_t pages = rng.Below(blocks == m.fullPackets ? m.tailSize / 4096 : BLOCK_SIZE / 4096);
  // Another program fills the disk while the console takes its time to answer.
  settings.push_back("reply_delay_ms=3000");
  faults.push_back("full disk");
  return (int64_t)(blocks * BLOCK_SIZE + pages * 4096);
}

// For a stop at the tail: half the time the tail never comes, so the tail read waits and the stop
// lands in it.
inline void MaybeNoTail(Rng& rng, Items& settings, Items& faults) {
  if (!rng.Chance(50)) return;
  settings.push_back("tail_mode=drop");
  faults.push_back("missing tail");
}

// A slower console spreads a timed stop over more of the packet cycle. Each delayed packet costs
// the simulator's timer, so only the first few thousand packets come slowly: the stop's block
// moves among them.
inline void SlowConsole(Rng& rng, uint64_t& atBlock, Items& settings, Items& faults) {
  atBlock = std::min<uint64_t>(atBlock, rng.Below(3000));
  settings.push_back(Format("packet_delay_us=%llu", rng.Between(10, 150)));
  faults.push_back("slow console");
}

// ---- The seeds ----

// Seeds S .. S+N-1 from --seeds=N (20 by default) and --first=S (1 by default).
inline std::vector<uint64_t> SeedsFromArgs(int argc, char** argv) {
  uint64_t count = 20, first = 1;
  for (int i = 1; i < argc; i++) {
    if (!strncmp(argv[i], "--seeds=", 8)) count = strtoull(argv[i] + 8, nullptr, 10);
    if (!strncmp(argv[i], "--first=", 8)) first = strtoull(argv[i] + 8, nullptr, 10);
  }
  std::vector<uint64_t> seeds;
  for (uint64_t s = first; s < first + count; s++) seeds.push_back(s);
  return seeds;
}

// The test of a seed is Seeds/Campaign.Run/seed_N, so that it can be run alone.
inline std::string SeedTestName(const ::testing::TestParamInfo<uint64_t>& info) {
  return "seed_" + std::to_string((unsigned long long)info.param);
}

// ---- What the runs found ----

enum class Problem {
  Lost,       // acknowledged blocks missing or damaged (counted in blocks)
  WrongEnd,   // the end shown is not the one for what happened
  Hang,       // no end, or a late one
  Adapter,    // the adapter not closed once, or a call on it once closed
  Other
};

struct Stats {
  int runs = 0;
  std::map<std::string, int> commands;  // the command lines run, where a campaign runs several
  std::map<std::string, int> faults, ends;
  uint64_t acknowledged = 0, lost = 0;
  int wrongEnds = 0, hangs = 0, adapterProblems = 0, otherProblems = 0;
  int cutWrites = 0;  // ends of the process that left part of an unacknowledged block
  uint64_t peakMin = ~0ull, peakMax = 0, growthMax = 0;  // bytes
  std::vector<uint64_t> failedSeeds;
  double seconds = 0, slowest = 0;
  uint64_t slowestSeed = 0;

  // A failed check of the run of `seed`.
  void Fail(uint64_t seed, Problem kind, const std::string& what) {
    switch (kind) {
      case Problem::Lost: break;  // counted in blocks
      case Problem::WrongEnd: wrongEnds++; break;
      case Problem::Hang: hangs++; break;
      case Problem::Adapter: adapterProblems++; break;
      case Problem::Other: otherProblems++; break;
    }
    ADD_FAILURE() << "seed " << seed << ": " << what;
  }

  // The program's peak memory once the transfer was under way and at its end (0 where it was not
  // sampled); it must not grow by more than 2 MiB during the transfer.
  void NotePeak(uint64_t seed, uint64_t atStart, uint64_t atEnd) {
    if (atEnd) {
      peakMin = std::min(peakMin, atEnd);
      peakMax = std::max(peakMax, atEnd);
    }
    if (atStart && atEnd > atStart) {
      const uint64_t growth = atEnd - atStart;
      growthMax = std::max(growthMax, growth);
      if (growth > (2u << 20))
        Fail(seed, Problem::Other, Format("peak memory grew by %llu KiB during the transfer", growth / 1024));
    }
  }

  void NoteTime(uint64_t seed, double runSeconds) {
    if (runSeconds <= slowest) return;
    slowest = runSeconds;
    slowestSeed = seed;
  }
};

// What the end of a run lets the image hold beyond its acknowledged blocks.
enum class Extra {
  None,
  Tail,           // a finished run: every block, then the whole tail
  NoneOrTail,     // a stop: nothing, or the whole tail after every block
  Block,          // an ACK out of time: the transfer ends after its block was written
  PartOfABlock,   // a full disk: what it took of the block that did not fit
  PartOfTheTail,  // a full disk: what it took of the tail
  NoneOrBlock,    // a device error on an ACK leaves its block written
  // The process ended with the transfer on its way: the ACK of the last block written could not
  // go out, and the end may cut that block's (or the tail's) write short between two pages.
  CutShort,
};

// 1. The image against the acknowledged blocks: an image of `size` bytes, the first `same` of
// them as the console served them, must hold the `acked` blocks of `m` byte for byte, and after
// them only what the end (`endName`, for the message) lets it hold. On a full disk (`roomBytes`
// >= 0), every block that found room was acknowledged.
inline void CheckImage(Stats& stats, uint64_t seed, const ExtractMethod& m, int64_t roomBytes, uint64_t acked,
                       int64_t size, uint64_t same, Extra allowed, const char* endName) {
  const int64_t block = BLOCK_SIZE;
  const uint64_t ackedBytes = acked * BLOCK_SIZE;
  if (same < ackedBytes) {
    const uint64_t lost = acked - same / BLOCK_SIZE;
    stats.lost += lost;
    stats.Fail(seed, Problem::Lost,
               Format("%llu acknowledged blocks missing or damaged from block %llu", lost, same / BLOCK_SIZE));
    return;
  }
  if (same < (uint64_t)size) stats.Fail(seed, Problem::Other, Format("byte %llu after the acknowledged blocks is wrong", same));
  const int64_t extra = size - (int64_t)ackedBytes;
  const bool allBlocks = acked == m.fullPackets;
  bool ok = extra == 0;
  switch (allowed) {
    case Extra::None: break;
    case Extra::Tail: ok = allBlocks && extra == m.tailSize; break;
    case Extra::NoneOrTail: ok = extra == 0 || (allBlocks && extra == m.tailSize); break;
    case Extra::Block: ok = extra == block; break;
    case Extra::PartOfABlock: ok = !allBlocks && extra < block; break;
    case Extra::PartOfTheTail: ok = allBlocks && extra < m.tailSize; break;
    case Extra::NoneOrBlock: ok = extra == 0 || extra == block; break;
    case Extra::CutShort:
      ok = extra <= (allBlocks ? (int64_t)m.tailSize : block);
      if (extra % block != 0 && !(allBlocks && extra == m.tailSize)) stats.cutWrites++;
      break;
  }
  if (roomBytes >= 0 && acked != std::min<uint64_t>(m.fullPackets, roomBytes / BLOCK_SIZE))
    stats.Fail(seed, Problem::Other, Format("%llu blocks acknowledged on a disk with room for %llu bytes", acked, roomBytes));
  if (!ok)
    stats.Fail(seed, Problem::Other,
               Format("the image holds %llu bytes beyond the %llu acknowledged blocks", extra, acked) + " for the end \"" +
                   endName + "\"");
}

// Collects the seeds of the failed runs for the table.
class FailedSeeds : public ::testing::EmptyTestEventListener {
 public:
  explicit FailedSeeds(std::vector<uint64_t>& seeds) : seeds_(seeds) {}
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (info.result()->Failed() && info.value_param()) seeds_.push_back(strtoull(info.value_param(), 0, 10));
  }

 private:
  std::vector<uint64_t>& seeds_;
};

// `peakName` says which memory the campaign samples.
inline void PrintTable(const Stats& s, const char* title, const char* peakName) {
  printf("\n==== %s: %d runs in %.0f s ====\n", title, s.runs, s.seconds);
  auto counts = [](const char* heading, const std::map<std::string, int>& counted) {
    printf("%s\n", heading);
    for (const auto& c : counted) printf("  %-46s %6d\n", c.first.c_str(), c.second);
  };
  if (!s.commands.empty()) counts("runs:", s.commands);
  counts("faults injected:", s.faults);
  counts("ends:", s.ends);
  printf("%-48s%llu\n", "blocks acknowledged", (unsigned long long)s.acknowledged);
  printf("%-48s%llu\n", "blocks lost", (unsigned long long)s.lost);
  printf("%-48s%d\n", "wrong ends", s.wrongEnds);
  printf("%-48s%d\n", "hangs or late ends", s.hangs);
  printf("%-48s%d\n", "adapter not closed once, closed-call use", s.adapterProblems);
  printf("%-48s%d\n", "other failed checks", s.otherProblems);
  printf("%-48s%d (the part written is exact, and unacknowledged)\n", "process ends that cut a block's write",
         s.cutWrites);
  if (s.peakMax)
    printf("%-48s%.1f .. %.1f MB (largest growth during a transfer %.2f MB)\n", peakName, s.peakMin / 1048576.0,
           s.peakMax / 1048576.0, s.growthMax / 1048576.0);
  if (s.slowest > 0) printf("%-48s%.1f s (seed %llu)\n", "longest run", s.slowest, (unsigned long long)s.slowestSeed);
  printf("%-47s", "failing seeds");
  for (uint64_t seed : s.failedSeeds) printf(" %llu", (unsigned long long)seed);
  printf(s.failedSeeds.empty() ? " none\n" : "\n");
}

// Runs the seeds' tests, with the failed seeds collected, then prints the table.
inline int RunCampaign(int argc, char** argv, Stats& stats, const char* title, const char* peakName) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSeeds(stats.failedSeeds));
  const auto start = std::chrono::steady_clock::now();
  const int status = RUN_ALL_TESTS();
  stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PrintTable(stats, title, peakName);
  return status;
}

}  // namespace campaign
