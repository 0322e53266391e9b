// The hashing thread and its ring of slots. Two semaphores carry the slots between the worker
// and the hasher: free slots to the worker, filled ones to the hasher. A slot's length is written
// before its semaphore is released and read after it is taken, so the semaphores order it.
#include "hash_pipeline.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <atomic>

// 16 slots: about 1 MB, a second of the fastest link; enough to ride out a hasher that was not
// scheduled for a while.
static const int kSlots = 16;
// A slot handed over with this length ends the hashing thread.
static const uint32_t kEndOfImage = 0;

struct HashPipeline {
  uint8_t* memory;
  uint32_t slotBytes;
  uint32_t lengths[kSlots];
  HANDLE freeSlots;
  HANDLE filledSlots;
  HANDLE thread;
  ChecksumState* sums;
  int current;        // the worker's slot
  bool holdsSlot;     // the worker has taken `current` from the free slots
  std::atomic<int> abandoned;
};

static DWORD WINAPI HashThread(LPVOID param) {
  HashPipeline* p = (HashPipeline*)param;
  for (int slot = 0;; slot = (slot + 1) % kSlots) {
    WaitForSingleObject(p->filledSlots, INFINITE);
    if (p->abandoned.load() || p->lengths[slot] == kEndOfImage) return 0;
    UpdateChecksums(p->sums, p->memory + (size_t)slot * p->slotBytes, p->lengths[slot]);
    ReleaseSemaphore(p->freeSlots, 1, NULL);
  }
}

static void FreePipeline(HashPipeline* p) {
  if (p->thread) CloseHandle(p->thread);
  if (p->freeSlots) CloseHandle(p->freeSlots);
  if (p->filledSlots) CloseHandle(p->filledSlots);
  AbandonChecksums(p->sums);
  free(p->memory);
  delete p;
}

HashPipeline* StartHashPipeline(uint32_t slotBytes) {
  HashPipeline* p = new (std::nothrow) HashPipeline();
  if (!p) return nullptr;
  p->slotBytes = slotBytes;
  p->memory = (uint8_t*)malloc((size_t)kSlots * slotBytes);
  // Touched at once, so that the memory the transfer needs is all there before it starts.
  if (p->memory) memset(p->memory, 0, (size_t)kSlots * slotBytes);
  p->freeSlots = CreateSemaphoreA(NULL, kSlots, kSlots, NULL);
  p->filledSlots = CreateSemaphoreA(NULL, 0, kSlots, NULL);
  p->sums = BeginChecksums();
  if (p->memory && p->freeSlots && p->filledSlots && p->sums)
    p->thread = CreateThread(NULL, 0, HashThread, p, 0, NULL);
  if (!p->thread) {
    FreePipeline(p);
    return nullptr;
  }
  return p;
}

uint8_t* HashSlot(HashPipeline* p) {
  if (!p->holdsSlot) {
    WaitForSingleObject(p->freeSlots, INFINITE);
    p->holdsSlot = true;
  }
  return p->memory + (size_t)p->current * p->slotBytes;
}

static void HandOver(HashPipeline* p, uint32_t length) {
  HashSlot(p);
  p->lengths[p->current] = length;
  p->current = (p->current + 1) % kSlots;
  p->holdsSlot = false;
  ReleaseSemaphore(p->filledSlots, 1, NULL);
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
  p->abandoned.store(1);
  ReleaseSemaphore(p->filledSlots, 1, NULL);  // wakes the hasher if it waits for a slot
  WaitForSingleObject(p->thread, INFINITE);
  FreePipeline(p);
}
