// The RVZ tests' two steps through the format's code: a disc written into an RVZ file, and an
// image file read back whole.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "image_format/disc_image.h"
#include "image_format/rvz_writer.h"

// Writes `disc` into a new RVZ at `path`, handing it over in pieces of `pieceBytes`. 1, or 0 with
// `error` set.
int WriteRvzFile(const std::string& path, const std::vector<uint8_t>& disc, const RvzSettings& settings,
                 ImageError* error, uint32_t pieceBytes = 100000);
// Reads the disc out of the image at `path`. 1, or 0 with `error` set.
int ReadImageFile(const std::string& path, std::vector<uint8_t>* disc, ImageInfo* info, ImageError* error);
// Both: `disc` written into an RVZ at `path` and read back into `back`.
int WriteAndReadBack(const std::string& path, const std::vector<uint8_t>& disc, const RvzSettings& settings,
                     std::vector<uint8_t>* back, ImageInfo* info, ImageError* error);
