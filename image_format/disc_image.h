// Disc images as files: a reader that yields a disc's bytes, from start to end, out of a raw image
// (.iso) or an RVZ (Dolphin's compressed format), told apart by the file's first bytes, not its
// name. The verification, the conversion and the extraction read images only through it.
//
// Threads: one reader belongs to one thread at a time; it may start threads of its own.
#pragma once
#include <stdint.h>

#include <string>

#include "../platform/files.h"

enum ImageFormat { FORMAT_ISO = 0, FORMAT_RVZ = 1 };
// The console a disc is for, as an RVZ's disc struct says (an .iso: DISC_KIND_UNKNOWN, its header
// tells).
enum ImageDiscKind { DISC_KIND_UNKNOWN = 0, DISC_KIND_GAMECUBE = 1, DISC_KIND_WII = 2 };

// What went wrong, when a call fails.
enum ImageProblem {
  IMAGE_OK = 0,
  IMAGE_SYSTEM_ERROR,  // the system could not open or read the file: `error` is its error number
  IMAGE_DAMAGED,       // the file is not what it claims to be: `text` says what and where
  IMAGE_UNSUPPORTED,   // a valid file this version cannot read (another compression, a Wii RVZ)
  IMAGE_NO_MEMORY,     // the buffers it needs cannot be had
};
struct ImageError {
  ImageProblem problem = IMAGE_OK;
  SystemError error = 0;
  // UTF-8, for a verdict line: "group 12 at offset 0x1a2b3c does not decompress to its size",
  // "the file head's hash does not match", "a Wii RVZ, which this version cannot check yet",
  // "compressed with LZMA, which this version does not read".
  std::string text;
};

// What went wrong, as a verdict or a box says it (UTF-8): the system's words for its error, or the
// text the reader gave.
std::string ImageErrorText(const ImageError& error);

// What the file holds, known once it is open.
struct ImageInfo {
  ImageFormat format;
  ImageDiscKind kind;     // DISC_KIND_UNKNOWN for an .iso
  uint64_t fileBytes;     // the file's own size
  uint64_t discBytes;     // the disc's size: the .iso's size, or what the RVZ says the ISO's is
  // An RVZ's settings (0 for an .iso): its compression as the format numbers it (0 none, 5
  // Zstandard), the level, the chunk size in bytes.
  uint32_t compression;
  int32_t level;
  uint32_t chunkBytes;
};

struct DiscImage;

// Opens an image. An .rvz's head and tables are read and checked here (its hashes, every offset
// and size against the file's). A file that is no RVZ is read as a raw image. Null with `error`
// set on failure; nothing is left open then. `sequential` as OpenInputFile's.
DiscImage* OpenDiscImage(const char* path, bool sequential, ImageInfo* info, ImageError* error);
// Reads the disc's next bytes into `buffer`: up to `want` (`got` 0 only at the disc's end). 1, or
// 0 with `error` set (a read error, a group that is damaged, a file cut short).
int ReadDiscImage(DiscImage* image, uint8_t* buffer, uint32_t want, uint32_t* got, ImageError* error);
void CloseDiscImage(DiscImage* image);  // null is fine

// Whether the first bytes of a file (at least 8) are an RVZ's or a WIA's head.
bool LooksLikeRvz(const uint8_t* first, uint32_t length);
