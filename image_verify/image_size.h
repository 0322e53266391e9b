// Whether a file has the size of a whole disc image, and the log line when it has not. Pure; any
// thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

// 0 when `sizeBytes` is the size of one of the three images. Otherwise 1, with the log line that
// names the nearest image and how far this size is from it, e.g. "Warning: the size is none of
// the three image sizes; the nearest is a GameCube image (1459978240 bytes): this file has 1000
// bytes fewer".
int FormatImageSizeLine(uint64_t sizeBytes, char* line, size_t size);
