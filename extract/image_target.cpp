// The pre-flight check of the image's target folder. Worker thread (CheckImageTarget); the
// verdict itself is a pure function.
#include "image_target.h"

#include <stdio.h>
#include <string.h>

#include "../report/progress_figures.h"
#include "../platform/files.h"
#include "../platform/paths.h"


TargetVerdict JudgeTarget(const char* fileSystem, uint64_t freeBytes, uint64_t imageBytes, uint64_t besideBytes) {
  // The raw image is the largest file either dump writes.
  if (fileSystem && IsFatFileSystem(fileSystem) && imageBytes > FAT_MAX_FILE_BYTES)
    return TARGET_FILE_TOO_LARGE;
  if (freeBytes != FREE_BYTES_UNKNOWN && freeBytes < imageBytes + besideBytes) return TARGET_NO_SPACE;
  return TARGET_OK;
}

void FormatTargetRefusal(char* out, size_t size, TargetVerdict verdict, uint64_t freeBytes, uint64_t imageBytes,
                         uint64_t besideBytes) {
  // Needed rounded up, free rounded down: the two never read as equal.
  const unsigned neededMb = (unsigned)((imageBytes + besideBytes + BYTES_PER_MB - 1) / BYTES_PER_MB);
  const unsigned freeMb = (unsigned)(freeBytes / BYTES_PER_MB);
  if (verdict == TARGET_FILE_TOO_LARGE) {
    snprintf(out, size,
             "Error: The target drive cannot hold a file larger than 4 GB (FAT32). "
             "Choose a folder on an NTFS or exFAT drive.");
  } else if (besideBytes == 0) {
    snprintf(out, size, "Error: Not enough free space on the target drive: the image needs %u MB, the drive has %u MB free.",
             neededMb, freeMb);
  } else {
    snprintf(out, size,
             "Error: Not enough free space on the target drive: a dump to RVZ needs %u MB at its largest (the raw "
             "image and the RVZ made from it, side by side), the drive has %u MB free.",
             neededMb, freeMb);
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

int CheckImageTarget(const char* path, uint64_t imageBytes, char* message, size_t size, uint64_t besideBytes,
                     const char* alsoReplaced) {
  char folder[PATH_BYTES];
  FolderOf(path, folder, sizeof folder);
  char fileSystem[256];
  FileSystemName(folder, fileSystem, sizeof fileSystem);

  uint64_t freeBytes = FREE_BYTES_UNKNOWN;
  if (FreeSpace(folder, &freeBytes)) {
    // The image replaces a file of that name: its space comes back when it is truncated.
    uint64_t existing = 0;
    if (FileSizeAt(path, &existing)) freeBytes += existing;
    if (alsoReplaced && FileSizeAt(alsoReplaced, &existing)) freeBytes += existing;
  } else {
    freeBytes = FREE_BYTES_UNKNOWN;
  }

  TargetVerdict verdict = JudgeTarget(fileSystem, freeBytes, imageBytes, besideBytes);
  if (verdict == TARGET_OK) return 1;
  FormatTargetRefusal(message, size, verdict, freeBytes, imageBytes, besideBytes);
  return 0;
}
