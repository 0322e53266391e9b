// Reading an exact stretch of an image file, as the RVZ reader needs it: a read that comes back
// short means the file ended early (it was cut short since it was opened, or its tables lie).
#pragma once
#include <stdint.h>

#include "../platform/files.h"
#include "disc_image.h"

// Reads `length` bytes at `offset`; 1, or 0 with `error` set (the system's error, or damaged).
int ReadExactly(InputFile* file, uint64_t offset, uint8_t* buffer, uint32_t length, ImageError* error);
