// The hashing threads and their ring of slots: one thread per hash (a lane), each with a count of
// the slots it has hashed. The worker counts the slots it has handed over; a slot is free again
// once the slowest lane is past it. A slim lock and condition variables carry these counts between
// the worker and the lanes; they stay in the process (no kernel object per block), which matters
// when the lanes are the slower side and they meet the worker at every block. A slot's length is
// written before the worker's count changes under the lock and read after, so the lock orders it;
// its bytes are written only while no lane may read them. An abandoned pipeline's lanes each end
// once the slot in hand is hashed.
#include "hash_pipeline.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <new>

// At most this many slots: the extraction's 16 packets are about 1 MB, a second of the fastest
// link, enough to ride out a hasher that was not scheduled for a while.
static const int kMaxSlots = 16;

struct HashLane {
  HashPipeline* pipeline;
  HashState* hash;
  CONDITION_VARIABLE slotsFilled;  // the lane waits on it once it has hashed every slot handed over
  uint64_t hashed;                 // slots done (under the lock)
  bool waits;                      // under the lock
};

struct HashPipeline {
  uint8_t* memory;
  uint32_t slotBytes;
  int slots;
  uint32_t lengths[kMaxSlots];
  SRWLOCK lock;
  CONDITION_VARIABLE slotsFreed;   // the worker waits on it with a full ring
  CONDITION_VARIABLE laneRunning;  // StartHashPipeline waits on it for every lane to run
  int lanesRunning;                // under the lock
  uint64_t handedOver;             // slots, from the start (under the lock)
  bool workerWaits;                // under the lock
  bool ending;                     // no slot comes any more (under the lock)
  bool abandoned;                  // under the lock
  HashLane lanes[CHECKSUM_KINDS];
  HANDLE threads[CHECKSUM_KINDS];
  int threadCount;
  int current;     // the worker's slot
  bool holdsSlot;  // the worker has taken `current`
};

// Slots the worker may fill: those every lane is past. Under the lock.
static int FreeSlots(const HashPipeline* p) {
  uint64_t slowest = p->lanes[0].hashed;
  for (const HashLane& lane : p->lanes) slowest = lane.hashed < slowest ? lane.hashed : slowest;
  return p->slots - (int)(p->handedOver - slowest);
}

static DWORD WINAPI LaneThread(LPVOID param) {
  HashLane* lane = (HashLane*)param;
  HashPipeline* p = lane->pipeline;
  AcquireSRWLockExclusive(&p->lock);
  p->lanesRunning++;
  ReleaseSRWLockExclusive(&p->lock);
  WakeConditionVariable(&p->laneRunning);
  for (uint64_t next = 0;; next++) {
    AcquireSRWLockExclusive(&p->lock);
    while (next == p->handedOver && !p->ending && !p->abandoned) {
      lane->waits = true;
      SleepConditionVariableSRW(&lane->slotsFilled, &p->lock, INFINITE, 0);
    }
    lane->waits = false;
    const bool stop = p->abandoned || next == p->handedOver;
    ReleaseSRWLockExclusive(&p->lock);
    if (stop) return 0;
    const int slot = (int)(next % (uint64_t)p->slots);
    UpdateHash(lane->hash, p->memory + (size_t)slot * p->slotBytes, p->lengths[slot]);
    AcquireSRWLockExclusive(&p->lock);
    lane->hashed = next + 1;
    // A worker that found the ring full waits for half of it: one wake-up per half ring.
    const bool wake = p->workerWaits && FreeSlots(p) >= p->slots / 2;
    if (wake) p->workerWaits = false;
    ReleaseSRWLockExclusive(&p->lock);
    if (wake) WakeConditionVariable(&p->slotsFreed);
  }
}

// Ends every lane started, each once the slot in hand is hashed.
static void StopLanes(HashPipeline* p) {
  AcquireSRWLockExclusive(&p->lock);
  p->abandoned = true;
  ReleaseSRWLockExclusive(&p->lock);
  for (HashLane& lane : p->lanes) WakeConditionVariable(&lane.slotsFilled);
  if (p->threadCount > 0) WaitForMultipleObjects((DWORD)p->threadCount, p->threads, TRUE, INFINITE);
}

// Frees the ring, the threads' handles and the hashes still held, once no lane runs.
static void FreePipeline(HashPipeline* p) {
  for (int t = 0; t < p->threadCount; t++) CloseHandle(p->threads[t]);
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
  InitializeSRWLock(&p->lock);
  InitializeConditionVariable(&p->slotsFreed);
  InitializeConditionVariable(&p->laneRunning);
  p->memory = (uint8_t*)malloc((size_t)slots * slotBytes);
  // Touched at once, so that the memory the transfer needs is all there before it starts.
  bool ready = p->memory != nullptr;
  if (ready) memset(p->memory, 0, (size_t)slots * slotBytes);
  for (int kind = 0; kind < CHECKSUM_KINDS && ready; kind++) {
    HashLane& lane = p->lanes[kind];
    lane.pipeline = p;
    InitializeConditionVariable(&lane.slotsFilled);
    lane.hash = BeginHash((ChecksumKind)kind);
    ready = lane.hash != nullptr;
  }
  for (HashLane& lane : p->lanes) {
    HANDLE thread = ready ? CreateThread(NULL, 0, LaneThread, &lane, 0, NULL) : NULL;
    ready = thread != NULL;
    if (ready) p->threads[p->threadCount++] = thread;
  }
  if (!ready) {
    StopLanes(p);
    FreePipeline(p);
    return nullptr;
  }
  // A thread takes its memory from the system once it first runs (about 1 MB under Wine): that too
  // is there before the transfer starts.
  AcquireSRWLockExclusive(&p->lock);
  while (p->lanesRunning < p->threadCount) SleepConditionVariableSRW(&p->laneRunning, &p->lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&p->lock);
  return p;
}

uint8_t* HashSlot(HashPipeline* p) {
  if (!p->holdsSlot) {
    AcquireSRWLockExclusive(&p->lock);
    if (FreeSlots(p) == 0) {
      p->workerWaits = true;
      while (p->workerWaits) SleepConditionVariableSRW(&p->slotsFreed, &p->lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&p->lock);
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
  AcquireSRWLockExclusive(&p->lock);
  p->handedOver++;
  // A lane that has caught up waits for half a ring, so the fast hashes are woken once per half
  // ring, not at every slot (the worker waits for half a ring too: a full ring always wakes the
  // slowest lane).
  for (int kind = 0; kind < CHECKSUM_KINDS; kind++) {
    HashLane& lane = p->lanes[kind];
    wake[kind] = lane.waits && p->handedOver - lane.hashed >= (uint64_t)(p->slots / 2);
    if (wake[kind]) lane.waits = false;
  }
  ReleaseSRWLockExclusive(&p->lock);
  for (int kind = 0; kind < CHECKSUM_KINDS; kind++)
    if (wake[kind]) WakeConditionVariable(&p->lanes[kind].slotsFilled);
}

int FinishHashPipeline(HashPipeline* p, DiscChecksums* out) {
  AcquireSRWLockExclusive(&p->lock);
  p->ending = true;
  ReleaseSRWLockExclusive(&p->lock);
  for (HashLane& lane : p->lanes) WakeConditionVariable(&lane.slotsFilled);
  WaitForMultipleObjects((DWORD)p->threadCount, p->threads, TRUE, INFINITE);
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
