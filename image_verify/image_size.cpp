// The size check of an image file.
#include "image_size.h"

#include <stdio.h>

#include "../verify/disc_header.h"
#include "../verify/wii_layers.h"

// The three images, smallest first, and what the line calls each.
static const struct {
  const char* name;
  uint64_t bytes;
} kImages[] = {
    {"a GameCube image", GAMECUBE_IMAGE_BYTES},
    {"a single-layer Wii image", WII_SINGLE_LAYER_BYTES},
    {"a dual-layer Wii image", WII_DUAL_LAYER_BYTES},
};

// Subtracts the smaller from the larger, so an unsigned difference never wraps whichever side is
// bigger.
static uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

int FormatImageSizeLine(uint64_t sizeBytes, char* line, size_t size) {
  int nearest = 0;
  for (int m = 0; m < (int)(sizeof kImages / sizeof kImages[0]); m++) {
    if (kImages[m].bytes == sizeBytes) return 0;
    // A strict less-than keeps the earlier, smaller image on a tie, so a size exactly midway
    // between two images names the smaller one.
    if (Distance(kImages[m].bytes, sizeBytes) < Distance(kImages[nearest].bytes, sizeBytes)) nearest = m;
  }
  uint64_t imageBytes = kImages[nearest].bytes;
  uint64_t off = Distance(imageBytes, sizeBytes);
  // Also reached with a null line and size 0 when only the return value is wanted; snprintf then
  // writes nothing.
  snprintf(line, size,
           "Warning: the size is none of the three image sizes; the nearest is %s (%llu bytes): this file has %llu "
           "%s %s",
           kImages[nearest].name, (unsigned long long)imageBytes, (unsigned long long)off, off == 1 ? "byte" : "bytes",
           sizeBytes < imageBytes ? "fewer" : "more");
  return 1;
}
