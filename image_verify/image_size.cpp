// The size check of an image file.
#include "image_size.h"

#include <stdio.h>

#include "../extract/protocol.h"

// What each method's image is called in the line, in the order of kExtractMethods.
static const char* const kImageNames[] = {"a GameCube image", "a single-layer Wii image", "a dual-layer Wii image"};
static_assert(sizeof kImageNames / sizeof kImageNames[0] == EXTRACT_METHOD_COUNT, "one name per method");

static uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

int FormatImageSizeLine(uint64_t sizeBytes, char* line, size_t size) {
  int nearest = 0;
  for (int m = 0; m < EXTRACT_METHOD_COUNT; m++) {
    uint64_t imageBytes = ImageSize(kExtractMethods[m]);
    if (imageBytes == sizeBytes) return 0;
    if (Distance(imageBytes, sizeBytes) < Distance(ImageSize(kExtractMethods[nearest]), sizeBytes)) nearest = m;
  }
  uint64_t imageBytes = ImageSize(kExtractMethods[nearest]);
  uint64_t off = Distance(imageBytes, sizeBytes);
  snprintf(line, size,
           "Warning: the size is none of the three image sizes; the nearest is %s (%llu bytes): this file has %llu "
           "%s %s",
           kImageNames[nearest], (unsigned long long)imageBytes, (unsigned long long)off, off == 1 ? "byte" : "bytes",
           sizeBytes < imageBytes ? "fewer" : "more");
  return 1;
}
