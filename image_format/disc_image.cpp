// A disc image opened by its content: an RVZ's head (or a WIA's, refused) makes it an RVZ, anything
// else is read as the raw disc it is.
#include "disc_image.h"

#include <string.h>

#include <new>

#include "image_errors.h"
#include "rvz_layout.h"
#include "rvz_read_ahead.h"
#include "rvz_tables.h"

// OpenDiscImage opens the file, takes its size and up to four first bytes, then rewinds. If those
// bytes carry either magic, it reads the RVZ layout and starts a read-ahead over it. Otherwise the
// file is raw, and the disc's size is the file's size. ReadDiscImage dispatches on readAhead: a
// non-null one serves every read, and a null one means plain file reads. Every failure inside
// OpenDiscImage goes through CloseDiscImage, so a partly built image is freed before null is
// returned.
struct DiscImage {
  InputFile* file = nullptr;
  RvzLayout layout;                    // an RVZ's
  RvzReadAhead* readAhead = nullptr;   // null: a raw image
};

// Only four bytes are compared, so a file shorter than four bytes never matches and opens as raw.
// A WIA head also takes the RVZ path.
bool LooksLikeRvz(const uint8_t* first, uint32_t length) {
  return length >= 4 && (memcmp(first, kRvzMagic, 4) == 0 || memcmp(first, kWiaMagic, 4) == 0);
}

// The first bytes of the file, as many as it has up to `want`.
static int ReadFirstBytes(InputFile* file, uint8_t* buffer, uint32_t want, uint32_t* got, ImageError* error) {
  SystemError systemError = 0;
  *got = 0;
  // A read may return fewer bytes than asked, so this loops. It stops early at the end of the
  // file, leaving got below want for a tiny file.
  while (*got < want) {
    uint32_t more = 0;
    if (!ReadInputFile(file, buffer + *got, want - *got, &more, &systemError)) return SystemFailed(error, systemError);
    if (more == 0) break;
    *got += more;
  }
  // Rewinding lets the first ReadDiscImage of a raw image start at the disc's byte 0.
  if (!SeekInputFile(file, 0, &systemError)) return SystemFailed(error, systemError);
  return 1;
}

static int OpenRvz(DiscImage* image, uint64_t fileBytes, ImageInfo* info, ImageError* error) {
  if (!ReadRvzLayout(image->file, fileBytes, &image->layout, error)) return 0;
  image->readAhead = StartRvzReadAhead(image->file, &image->layout, error);
  if (!image->readAhead) return 0;
  info->format = FORMAT_RVZ;
  // Every RVZ opened here is reported as a GameCube disc, whatever its layout holds.
  info->kind = DISC_KIND_GAMECUBE;
  info->discBytes = image->layout.discBytes;
  info->compression = image->layout.compression;
  info->level = image->layout.level;
  info->chunkBytes = image->layout.chunkBytes;
  return 1;
}

DiscImage* OpenDiscImage(const char* path, bool sequential, ImageInfo* info, ImageError* error) {
  *info = ImageInfo{};
  *error = ImageError{};
  // With nothrow, a failed allocation is reported as a memory error through NoMemory, and the
  // comma expression returns null.
  DiscImage* image = new (std::nothrow) DiscImage;
  if (!image) return NoMemory(error), nullptr;
  SystemError systemError = 0;
  image->file = OpenInputFile(path, sequential, &systemError);
  uint64_t fileBytes = 0;
  // When the open fails, the size is not asked for, so systemError holds the open's error.
  if (!image->file || !InputFileSize(image->file, &fileBytes, &systemError)) {
    SystemFailed(error, systemError);
    CloseDiscImage(image);
    return nullptr;
  }
  info->fileBytes = fileBytes;
  uint8_t first[4];
  uint32_t got = 0;
  if (!ReadFirstBytes(image->file, first, sizeof first, &got, error)) {
    CloseDiscImage(image);
    return nullptr;
  }
  if (LooksLikeRvz(first, got)) {
    if (!OpenRvz(image, fileBytes, info, error)) {
      CloseDiscImage(image);
      return nullptr;
    }
    return image;
  }
  info->format = FORMAT_ISO;
  info->kind = DISC_KIND_UNKNOWN;
  // A raw image's disc is the whole file. Its kind stays unknown, and the disc header must tell
  // it.
  info->discBytes = fileBytes;
  return image;
}

int ReadDiscImage(DiscImage* image, uint8_t* buffer, uint32_t want, uint32_t* got, ImageError* error) {
  if (image->readAhead) return ReadRvzAhead(image->readAhead, buffer, want, got, error);
  SystemError systemError = 0;
  // At the end of the file got comes back 0 with success, which callers take as the disc's end.
  if (!ReadInputFile(image->file, buffer, want, got, &systemError)) return SystemFailed(error, systemError);
  return 1;
}

void CloseDiscImage(DiscImage* image) {
  if (!image) return;
  EndRvzReadAhead(image->readAhead);  // before the file it reads
  CloseInputFile(image->file);
  delete image;
}
