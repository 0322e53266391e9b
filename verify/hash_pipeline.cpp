// The hashing thread and its ring of slots. A slim lock and two condition variables carry the
// count of slots handed over and not yet hashed between the worker and the hasher; they stay in
// the process (no kernel object per block), which matters when the hasher is the slower side and
// the two meet at every block. A slot's length is written before the count changes under the
// lock and read after, so the lock orders it.
#include "hash_pipeline.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <new>

// At most this many slots: the extraction's 16 packets are about 1 MB, a second of the fastest
// link, enough to ride out a hasher that was not scheduled for a while.
static const int kMaxSlots = 16;
// A slot handed over with this length ends the hashing thread.
static const uint32_t kEndOfImage = 0;

struct HashPipeline {
  uint8_t* memory;
  uint32_t slotBytes;
  int slots;
  uint32_t lengths[kMaxSlots];
  SRWLOCK lock;
  CONDITION_VARIABLE slotsFreed;   // the worker waits on it with a full ring
  CONDITION_VARIABLE slotFilled;   // the hasher waits on it with an empty one
  int filled;                      // handed over, not yet hashed (under the lock)
  bool abandoned;                  // under the lock
  HANDLE thread;
  ChecksumState* sums;
  int current;     // the worker's slot
  bool holdsSlot;  // the worker has taken `current`
};

static DWORD WINAPI HashThread(LPVOID param) {
  HashPipeline* p = (HashPipeline*)param;
  for (int slot = 0;; slot = (slot + 1) % p->slots) {
    AcquireSRWLockExclusive(&p->lock);
    while (p->filled == 0 && !p->abandoned) SleepConditionVariableSRW(&p->slotFilled, &p->lock, INFINITE, 0);
    bool stop = p->abandoned;
    ReleaseSRWLockExclusive(&p->lock);
    if (stop || p->lengths[slot] == kEndOfImage) return 0;
    UpdateChecksums(p->sums, p->memory + (size_t)slot * p->slotBytes, p->lengths[slot]);
    AcquireSRWLockExclusive(&p->lock);
    // A worker that found the ring full waits for half of it: one wake-up per half ring.
    bool wake = --p->filled == p->slots / 2;
    ReleaseSRWLockExclusive(&p->lock);
    if (wake) WakeConditionVariable(&p->slotsFreed);
  }
}

static void FreePipeline(HashPipeline* p) {
  if (p->thread) CloseHandle(p->thread);
  AbandonChecksums(p->sums);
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
  InitializeConditionVariable(&p->slotFilled);
  p->memory = (uint8_t*)malloc((size_t)slots * slotBytes);
  // Touched at once, so that the memory the transfer needs is all there before it starts.
  if (p->memory) memset(p->memory, 0, (size_t)slots * slotBytes);
  p->sums = BeginChecksums();
  if (p->memory && p->sums) p->thread = CreateThread(NULL, 0, HashThread, p, 0, NULL);
  if (!p->thread) {
    FreePipeline(p);
    return nullptr;
  }
  return p;
}

uint8_t* HashSlot(HashPipeline* p) {
  if (!p->holdsSlot) {
    AcquireSRWLockExclusive(&p->lock);
    if (p->filled == p->slots)
      while (p->filled > p->slots / 2) SleepConditionVariableSRW(&p->slotsFreed, &p->lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&p->lock);
    p->holdsSlot = true;
  }
  return p->memory + (size_t)p->current * p->slotBytes;
}

static void HandOver(HashPipeline* p, uint32_t length) {
  HashSlot(p);
  p->lengths[p->current] = length;
  p->current = (p->current + 1) % p->slots;
  p->holdsSlot = false;
  AcquireSRWLockExclusive(&p->lock);
  bool wake = p->filled++ == 0;  // the hasher waits only with an empty ring
  ReleaseSRWLockExclusive(&p->lock);
  if (wake) WakeConditionVariable(&p->slotFilled);
}

void HashSlotFilled(HashPipeline* p, uint32_t length) {
  if (length != kEndOfImage) HandOver(p, length);
}

int FinishHashPipeline(HashPipeline* p, DiscChecksums* out) {
  HandOver(p, kEndOfImage);
  WaitForSingleObject(p->thread, INFINITE);
  int finished = FinishChecksums(p->sums, out);
  p->sums = nullptr;  // freed by FinishChecksums
  FreePipeline(p);
  return finished;
}

void AbandonHashPipeline(HashPipeline* p) {
  if (!p) return;
  AcquireSRWLockExclusive(&p->lock);
  p->abandoned = true;
  ReleaseSRWLockExclusive(&p->lock);
  WakeConditionVariable(&p->slotFilled);
  WaitForSingleObject(p->thread, INFINITE);
  FreePipeline(p);
}
