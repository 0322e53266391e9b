// One group of an RVZ turned back into the disc's bytes: read from the file, decompressed into a
// buffer of exactly the size it must have (a group that would give more is refused, not followed),
// then unpacked. One decoder belongs to one thread; its buffers are made once, at the sizes the
// checked tables allow.
#pragma once
#include <stdint.h>

#include "rvz_tables.h"

struct GroupDecoder;

// Null with `error` set (no memory).
GroupDecoder* StartGroupDecoder(const RvzLayout& layout, ImageError* error);
void EndGroupDecoder(GroupDecoder* decoder);  // null is fine
// Writes the group's `discBytes` bytes to `out`. 1, or 0 with `error` set.
int DecodeGroup(GroupDecoder* decoder, InputFile* file, const RvzGroup& group, uint8_t* out, ImageError* error);
