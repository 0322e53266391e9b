// An RVZ read from start to end with its groups decoded ahead, on a thread of its own, into a small
// ring of chunk-sized slots, while the caller's thread takes the bytes (and hashes them): the
// decompression and the padding's generator never hold the caller up while a slot is ready.
#pragma once
#include <stdint.h>

#include "rvz_tables.h"

struct RvzReadAhead;

// Starts the thread over the open `file` (the read ahead owns neither; both must outlive it).
// Null with `error` set.
RvzReadAhead* StartRvzReadAhead(InputFile* file, const RvzLayout* layout, ImageError* error);
// The disc's next bytes, up to `want`; `got` 0 only at the disc's end. 1, or 0 with `error` set
// (the first group that failed, once every byte before it was given).
int ReadRvzAhead(RvzReadAhead* reader, uint8_t* buffer, uint32_t want, uint32_t* got, ImageError* error);
// Stops the thread and frees the ring; null is fine.
void EndRvzReadAhead(RvzReadAhead* reader);
