// An RVZ's head and tables, read and checked when the file is opened: what the groups are, where
// each one's bytes lie in the file and which stretch of the disc it gives. Every size and offset
// is checked against the file and against what the disc can need before memory is given for it.
#pragma once
#include <stdint.h>

#include <vector>

#include "disc_image.h"
#include "image_errors.h"

// A group as the reader uses it, in the disc's order.
struct RvzGroup {
  uint32_t index;         // in the group table, for messages
  uint64_t discOffset;    // where its bytes go on the disc
  uint32_t discBytes;     // how many (the chunk size; less for a stretch's last group)
  uint64_t fileOffset;    // where its stored bytes lie
  uint32_t storedBytes;   // 0: all zeros
  bool compressed;        // stored with the file's compression (else as is)
  uint32_t packedBytes;   // the padding-packed stream's size; 0: not packed
};

struct RvzLayout {
  uint64_t fileBytes = 0;
  uint64_t headBytes = 0;          // the head and the disc struct: no group lies in them
  uint64_t discBytes = 0;
  uint32_t compression = 0;
  int32_t level = 0;
  uint32_t chunkBytes = 0;
  uint8_t discHeader[0x80] = {};  // the disc's first bytes, as a reader gives them
  std::vector<RvzGroup> groups;
  uint32_t mostStoredBytes = 0;   // of any group: the read buffer's size
  uint32_t mostPackedBytes = 0;   // of any group: the unpacking buffer's size
};

// Reads the head and the tables of the open `file` (`fileBytes` long), whose first bytes are an
// RVZ's or a WIA's. 1, or 0 with `error` set (damaged, unsupported, a read error, no memory).
int ReadRvzLayout(InputFile* file, uint64_t fileBytes, RvzLayout* layout, ImageError* error);

// The most a group's packed stream may hold for `discBytes` of disc: its bytes, and a run's head and
// seed for every few bytes of it beyond that. More is no packing of those bytes.
uint32_t MostPackedBytes(uint32_t discBytes);

// "group 12 at offset 0x1a2b3c", for messages.
std::string GroupAt(const RvzGroup& group);
