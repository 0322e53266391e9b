// Writes a GameCube disc as an RVZ that Dolphin reads: the disc's bytes come in order from start
// to end; the junk Nintendo's mastering put in the gaps is stored as the seeds that regenerate it;
// the rest is compressed with Zstandard (or stored as is), a chunk at a time.
//
// Threads: the caller's thread calls every function; the writer may compress on threads of its own.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "disc_image.h"

struct RvzSettings {
  uint32_t chunkBytes = 128 * 1024;  // a power of two from 32 KiB to 2 MiB
  int level = 5;                     // Zstandard's level, 1 to 22; 0: no compression
};
// Whether Dolphin takes these settings for a GameCube disc; `why` says what is wrong otherwise.
bool ValidRvzSettings(const RvzSettings& settings, std::string* why);

struct RvzWriter;

// Starts an RVZ of a disc of `discBytes` bytes into `file` (new and empty, opened for writing by
// the caller, who also forces it to the disk and closes it). Null with `error` set on failure.
RvzWriter* StartRvzWriter(FILE* file, uint64_t discBytes, const RvzSettings& settings, ImageError* error);
// The disc's next `length` bytes. 1, or 0 with `error` set (a write failed: a full disk).
int WriteRvz(RvzWriter* writer, const uint8_t* bytes, uint32_t length, ImageError* error);
// After the disc's last byte: writes the tables and the head. 1, or 0 with `error` set. Frees the
// writer either way.
int FinishRvzWriter(RvzWriter* writer, ImageError* error);
// Frees a writer that will not be finished (a stop, a failure); null is fine.
void AbandonRvzWriter(RvzWriter* writer);
