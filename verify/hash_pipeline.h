// Checksums of the image while it is written, each of the three on a thread of its own.
//
// The worker receives each packet straight into a slot of a ring and hands the slot over once its
// block is written and acknowledged; each hashing thread takes the slots in order, reading them
// where they lie, and a slot comes back to the worker once all three are done with it. So no hash
// ever runs between a packet and its ACK, no block is copied, and the image is hashed at the speed
// of the slowest hash rather than of the three added up. When every slot is still waiting for some
// hash, the worker waits before its next read: over a real link it never does.
//
// The verification of an image file uses the same ring with fewer, larger slots: each slot takes
// one large read of the file.
//
// Threads: the worker (extraction or verification) calls every function here; the hashing threads
// are internal.
#pragma once
#include <stdint.h>

#include "checksums.h"

struct HashPipeline;

// Starts the hashing threads with a ring of `slots` slots (2 to 16) of `slotBytes` bytes each. Null
// when the memory, the threads or the system's hashes cannot be had; nothing is left behind then.
HashPipeline* StartHashPipeline(uint32_t slotBytes, int slots = 16);
// The slot to receive the next bytes of the image into. The same slot until it is handed over.
uint8_t* HashSlot(HashPipeline* pipeline);
// Hands over the current slot: its first `length` bytes (1 or more) are the image's next bytes.
void HashSlotFilled(HashPipeline* pipeline, uint32_t length);
// Waits until every byte handed over is hashed, ends the threads, frees everything. 0 when the
// system failed to finish a hash.
int FinishHashPipeline(HashPipeline* pipeline, DiscChecksums* out);
// Ends the threads without finishing (each once the slot it is hashing is done) and frees
// everything (null is fine).
void AbandonHashPipeline(HashPipeline* pipeline);
