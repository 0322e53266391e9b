// The ring: the decoding thread counts the groups it has decoded (`decoded`), the caller those it
// has used up (`used`), both under one lock; slot i % slots holds group i. The decoder only writes
// a slot the caller is past, and the caller only reads slots the decoder has counted, so the lock
// orders every slot's bytes. A failure ends the decoding; the caller meets it after the groups
// before it.
#include "rvz_read_ahead.h"

#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "rvz_group.h"

// About this much decoded disc ahead, in at least two slots and at most eight.
static const uint32_t kAheadBytes = 16u << 20;

struct RvzReadAhead {
  InputFile* file = nullptr;
  const RvzLayout* layout = nullptr;
  GroupDecoder* decoder = nullptr;
  uint8_t* memory = nullptr;
  uint32_t slotBytes = 0;  // the largest group's disc bytes: a chunk, or less on a small disc
  uint32_t slots = 0;
  std::thread thread;
  std::mutex lock;
  std::condition_variable decodedMore, usedMore;
  size_t decoded = 0;      // under the lock
  size_t used = 0;         // under the lock
  bool failed = false;     // under the lock: the group after the decoded ones failed
  bool stopping = false;   // under the lock
  ImageError failure;      // written before `failed` is set
  uint32_t taken = 0;      // the caller's: bytes of the current group already given
};

static uint8_t* SlotOf(RvzReadAhead* r, size_t group) {
  return r->memory + (group % r->slots) * size_t(r->slotBytes);
}

static void DecodeAll(RvzReadAhead* r) {
  const std::vector<RvzGroup>& groups = r->layout->groups;
  for (size_t g = 0; g < groups.size(); g++) {
    {
      std::unique_lock<std::mutex> hold(r->lock);
      r->usedMore.wait(hold, [&] { return r->stopping || g - r->used < r->slots; });
      if (r->stopping) return;
    }
    uint8_t* slot = SlotOf(r, g);
    ImageError error;
    int ok = DecodeGroup(r->decoder, r->file, groups[g], slot, &error);
    // The disc's first bytes are the disc struct's copy, as Dolphin gives them.
    if (ok && groups[g].discOffset == 0)
      memcpy(slot, r->layout->discHeader, groups[g].discBytes < 0x80 ? groups[g].discBytes : 0x80);
    std::lock_guard<std::mutex> hold(r->lock);
    if (!ok) {
      r->failure = error;
      r->failed = true;
      r->decodedMore.notify_one();
      return;
    }
    r->decoded = g + 1;
    r->decodedMore.notify_one();
  }
}

RvzReadAhead* StartRvzReadAhead(InputFile* file, const RvzLayout* layout, ImageError* error) {
  RvzReadAhead* r = new (std::nothrow) RvzReadAhead;
  if (!r) return NoMemory(error), nullptr;
  r->file = file;
  r->layout = layout;
  for (const RvzGroup& group : layout->groups)
    if (group.discBytes > r->slotBytes) r->slotBytes = group.discBytes;
  uint32_t slots = kAheadBytes / r->slotBytes;
  r->slots = slots < 2 ? 2 : slots > 8 ? 8 : slots;
  r->memory = (uint8_t*)malloc(size_t(r->slots) * r->slotBytes);
  r->decoder = r->memory ? StartGroupDecoder(*layout, error) : nullptr;
  if (!r->memory || !r->decoder) {
    if (!r->memory) NoMemory(error);
    EndRvzReadAhead(r);
    return nullptr;
  }
  try {
    r->thread = std::thread(DecodeAll, r);
  } catch (const std::system_error&) {
    EndRvzReadAhead(r);
    return NoMemory(error), nullptr;
  }
  return r;
}

// Bytes of one group at the most.
static int TakeFromGroup(RvzReadAhead* r, uint8_t* buffer, uint32_t want, uint32_t* got, ImageError* error) {
  const std::vector<RvzGroup>& groups = r->layout->groups;
  *got = 0;
  size_t current;
  {
    std::unique_lock<std::mutex> hold(r->lock);
    if (r->used < groups.size() && r->taken == groups[r->used].discBytes) {
      r->used++;
      r->taken = 0;
      r->usedMore.notify_one();
    }
    if (r->used == groups.size()) return 1;
    r->decodedMore.wait(hold, [&] { return r->decoded > r->used || r->failed; });
    if (r->decoded == r->used) {
      *error = r->failure;
      return 0;
    }
    current = r->used;
  }
  const uint32_t left = groups[current].discBytes - r->taken;
  const uint32_t bytes = want < left ? want : left;
  memcpy(buffer, SlotOf(r, current) + r->taken, bytes);
  r->taken += bytes;
  *got = bytes;
  return 1;
}

int ReadRvzAhead(RvzReadAhead* r, uint8_t* buffer, uint32_t want, uint32_t* got, ImageError* error) {
  *got = 0;
  while (*got < want) {
    uint32_t more = 0;
    // A failure after some bytes waits for the next call: those bytes are good.
    if (!TakeFromGroup(r, buffer + *got, want - *got, &more, error)) return *got > 0;
    if (more == 0) break;
    *got += more;
  }
  return 1;
}

void EndRvzReadAhead(RvzReadAhead* r) {
  if (!r) return;
  if (r->thread.joinable()) {
    {
      std::lock_guard<std::mutex> hold(r->lock);
      r->stopping = true;
    }
    r->usedMore.notify_one();
    r->thread.join();
  }
  EndGroupDecoder(r->decoder);
  free(r->memory);
  delete r;
}
