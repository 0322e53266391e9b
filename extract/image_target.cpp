// The pre-flight check of the image's target folder. Worker thread (CheckImageTarget); the
// verdict itself is a pure function.
#include "image_target.h"

#include <stdio.h>
#include <string.h>

#include "../report/progress_figures.h"
#include "../platform/files.h"
#include "../platform/paths.h"


TargetVerdict JudgeTarget(const char* fileSystem, uint64_t freeBytes, uint64_t imageBytes) {
  if (fileSystem && IsFatFileSystem(fileSystem) && imageBytes > FAT_MAX_FILE_BYTES)
    return TARGET_FILE_TOO_LARGE;
  if (freeBytes != FREE_BYTES_UNKNOWN && freeBytes < imageBytes) return TARGET_NO_SPACE;
  return TARGET_OK;
}

void FormatTargetRefusal(char* out, size_t size, TargetVerdict verdict, uint64_t freeBytes, uint64_t imageBytes) {
  if (verdict == TARGET_FILE_TOO_LARGE) {
    snprintf(out, size,
             "Error: The target drive cannot hold a file larger than 4 GB (FAT32). "
             "Choose a folder on an NTFS or exFAT drive.");
  } else {
    // Needed rounded up, free rounded down: the two never read as equal.
    snprintf(out, size, "Error: Not enough free space on the target drive: the image needs %u MB, the drive has %u MB free.",
             (unsigned)((imageBytes + BYTES_PER_MB - 1) / BYTES_PER_MB), (unsigned)(freeBytes / BYTES_PER_MB));
  }
}

// The folder part of a path, with its trailing separator ("" for a bare file name).
static void FolderOf(const char* path, char* folder, size_t size) {
  snprintf(folder, size, "%s", path);
  char* slash = const_cast<char*>(LastSeparator(folder));
  if (slash)
    slash[1] = 0;
  else
    folder[0] = 0;
}

int CheckImageTarget(const char* path, uint64_t imageBytes, char* message, size_t size) {
  char folder[PATH_BYTES];
  FolderOf(path, folder, sizeof folder);
  char fileSystem[256];
  FileSystemName(folder, fileSystem, sizeof fileSystem);

  uint64_t freeBytes = FREE_BYTES_UNKNOWN;
  if (FreeSpace(folder, &freeBytes)) {
    // The image replaces a file of that name: its space comes back when it is truncated.
    uint64_t existing = 0;
    if (FileSizeAt(path, &existing)) freeBytes += existing;
  } else {
    freeBytes = FREE_BYTES_UNKNOWN;
  }

  TargetVerdict verdict = JudgeTarget(fileSystem, freeBytes, imageBytes);
  if (verdict == TARGET_OK) return 1;
  FormatTargetRefusal(message, size, verdict, freeBytes, imageBytes);
  return 0;
}
