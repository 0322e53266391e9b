// Filling an ImageError, the same way everywhere in the formats' code: each returns 0 so that a
// failure path is one line (`return Damaged(error, "...")`).
#pragma once
#include <stdint.h>

#include <string>

#include "disc_image.h"

int Damaged(ImageError* error, const std::string& text);
int Unsupported(ImageError* error, const std::string& text);
int SystemFailed(ImageError* error, SystemError systemError);
int NoMemory(ImageError* error);
// An offset in a file as messages give it: "0x1a2b3c".
std::string HexOffset(uint64_t offset);
