// The hashing threads and their ring of slots: one thread per hash (a lane), each with a count of
// the slots it has hashed. The worker counts the slots it has handed over; a slot is free again
// once the slowest lane is past it. One lock and condition variables carry these counts between
// the worker and the lanes, made once per pipeline (nothing is made per block), and a side that
// has caught up waits for half a ring, not for the next slot: that matters when the lanes are the
// slower side and they would meet the worker at every block. A slot's length is written before the
// worker's count changes under the lock and read after, so the lock orders it; its bytes are
// written only while no lane may read them. An abandoned pipeline's lanes each end once the slot in
// hand is hashed.
#include "hash_pipeline.h"

#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// At most this many slots: the extraction's 16 packets are about 1 MB, a second of the fastest
// link, enough to ride out a hasher that was not scheduled for a while.
static const int kMaxSlots = 16;

struct HashLane {
  HashPipeline* pipeline = nullptr;
  HashState* hash = nullptr;
  std::condition_variable slotsFilled;  // the lane waits on it once it has hashed every slot handed over
  uint64_t hashed = 0;                  // slots done (under the lock)
  bool waits = false;                   // under the lock
};

struct HashPipeline {
  uint8_t* memory = nullptr;
  uint32_t slotBytes = 0;
  int slots = 0;
  uint32_t lengths[kMaxSlots] = {};
  std::mutex lock;
  std::condition_variable slotsFreed;   // the worker waits on it with a full ring
  std::condition_variable laneRunning;  // StartHashPipeline waits on it for every lane to run
  int lanesRunning = 0;                 // under the lock
  uint64_t handedOver = 0;              // slots, from the start (under the lock)
  bool workerWaits = false;             // under the lock
  bool ending = false;                  // no slot comes any more (under the lock)
  bool abandoned = false;               // under the lock
  HashLane lanes[CHECKSUM_KINDS];
  std::thread threads[CHECKSUM_KINDS];
  int threadCount = 0;
  int current = 0;         // the worker's slot
  bool holdsSlot = false;  // the worker has taken `current`
};

// Slots the worker may fill: those every lane is past. Under the lock.
static int FreeSlots(const HashPipeline* p) {
  uint64_t slowest = p->lanes[0].hashed;
  for (const HashLane& lane : p->lanes) slowest = lane.hashed < slowest ? lane.hashed : slowest;
  return p->slots - (int)(p->handedOver - slowest);
}

static void LaneThread(HashLane* lane) {
  HashPipeline* p = lane->pipeline;
  std::unique_lock<std::mutex> hold(p->lock);
  p->lanesRunning++;
  hold.unlock();
  p->laneRunning.notify_one();
  for (uint64_t next = 0;; next++) {
    hold.lock();
    while (next == p->handedOver && !p->ending && !p->abandoned) {
      lane->waits = true;
      lane->slotsFilled.wait(hold);
    }
    lane->waits = false;
    const bool stop = p->abandoned || next == p->handedOver;
    hold.unlock();
    if (stop) return;
    const int slot = (int)(next % (uint64_t)p->slots);
    UpdateHash(lane->hash, p->memory + (size_t)slot * p->slotBytes, p->lengths[slot]);
    hold.lock();
    lane->hashed = next + 1;
    // A worker that found the ring full waits for half of it: one wake-up per half ring.
    const bool wake = p->workerWaits && FreeSlots(p) >= p->slots / 2;
    if (wake) p->workerWaits = false;
    hold.unlock();
    if (wake) p->slotsFreed.notify_one();
  }
}

static void WakeLanes(HashPipeline* p) {
  for (HashLane& lane : p->lanes) lane.slotsFilled.notify_one();
}

static void JoinLanes(HashPipeline* p) {
  for (int t = 0; t < p->threadCount; t++) p->threads[t].join();
  p->threadCount = 0;
}

// Ends every lane started, each once the slot in hand is hashed.
static void StopLanes(HashPipeline* p) {
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->abandoned = true;
  }
  WakeLanes(p);
  JoinLanes(p);
}

// Frees the ring and the hashes still held, once no lane runs.
static void FreePipeline(HashPipeline* p) {
  for (HashLane& lane : p->lanes) AbandonHash(lane.hash);
  free(p->memory);
  delete p;
}

HashPipeline* StartHashPipeline(uint32_t slotBytes, int slots) {
  if (slots < 2 || slots > kMaxSlots) return nullptr;
  HashPipeline* p = new (std::nothrow) HashPipeline();
  if (!p) return nullptr;
  p->slotBytes = slotBytes;
  p->slots = slots;
  p->memory = (uint8_t*)malloc((size_t)slots * slotBytes);
  // Touched at once, so that the memory the transfer needs is all there before it starts.
  bool ready = p->memory != nullptr;
  if (ready) memset(p->memory, 0, (size_t)slots * slotBytes);
  for (int kind = 0; kind < CHECKSUM_KINDS && ready; kind++) {
    HashLane& lane = p->lanes[kind];
    lane.pipeline = p;
    lane.hash = BeginHash((ChecksumKind)kind);
    ready = lane.hash != nullptr;
  }
  for (HashLane& lane : p->lanes) {
    if (!ready) break;
    try {
      p->threads[p->threadCount] = std::thread(LaneThread, &lane);
      p->threadCount++;
    } catch (const std::system_error&) {
      ready = false;
    }
  }
  if (!ready) {
    StopLanes(p);
    FreePipeline(p);
    return nullptr;
  }
  // A thread takes its memory from the system once it first runs (about 1 MB under Wine): that too
  // is there before the transfer starts.
  std::unique_lock<std::mutex> hold(p->lock);
  p->laneRunning.wait(hold, [p] { return p->lanesRunning == p->threadCount; });
  return p;
}

uint8_t* HashSlot(HashPipeline* p) {
  if (!p->holdsSlot) {
    std::unique_lock<std::mutex> hold(p->lock);
    if (FreeSlots(p) == 0) {
      p->workerWaits = true;
      p->slotsFreed.wait(hold, [p] { return !p->workerWaits; });
    }
    p->holdsSlot = true;
  }
  return p->memory + (size_t)p->current * p->slotBytes;
}

void HashSlotFilled(HashPipeline* p, uint32_t length) {
  if (length == 0) return;
  HashSlot(p);
  p->lengths[p->current] = length;
  p->current = (p->current + 1) % p->slots;
  p->holdsSlot = false;
  bool wake[CHECKSUM_KINDS];
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->handedOver++;
    // A lane that has caught up waits for half a ring, so the fast hashes are woken once per half
    // ring, not at every slot (the worker waits for half a ring too: a full ring always wakes the
    // slowest lane).
    for (int kind = 0; kind < CHECKSUM_KINDS; kind++) {
      HashLane& lane = p->lanes[kind];
      wake[kind] = lane.waits && p->handedOver - lane.hashed >= (uint64_t)(p->slots / 2);
      if (wake[kind]) lane.waits = false;
    }
  }
  for (int kind = 0; kind < CHECKSUM_KINDS; kind++)
    if (wake[kind]) p->lanes[kind].slotsFilled.notify_one();
}

int FinishHashPipeline(HashPipeline* p, DiscChecksums* out) {
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->ending = true;
  }
  WakeLanes(p);
  JoinLanes(p);
  int finished = 1;
  for (HashLane& lane : p->lanes) {
    if (!FinishHash(lane.hash, out)) finished = 0;
    lane.hash = nullptr;  // freed by FinishHash
  }
  FreePipeline(p);
  return finished;
}

void AbandonHashPipeline(HashPipeline* p) {
  if (!p) return;
  StopLanes(p);
  FreePipeline(p);
}
