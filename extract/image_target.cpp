// The pre-flight check of the image's target folder. Worker thread (CheckImageTarget); the
// verdict itself is a pure function.
#include "image_target.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "../report/progress_figures.h"
#include "../verify/ansi_path.h"


TargetVerdict JudgeTarget(const char* fileSystem, uint64_t freeBytes, uint64_t imageBytes) {
  // "FAT", "FAT12", "FAT16", "FAT32"; exFAT holds large files.
  if (fileSystem && _strnicmp(fileSystem, "FAT", 3) == 0 && imageBytes > FAT_MAX_FILE_BYTES)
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
  char* slash = strrchr(folder, '\\');
  char* other = strrchr(folder, '/');
  if (other > slash) slash = other;
  if (slash)
    slash[1] = 0;
  else
    folder[0] = 0;
}

// The file system of the volume that holds `folder`. Asked through a handle of the folder, so
// that a volume mounted into a folder of another one answers for itself.
static void FileSystemOf(const char* folder, char* name, size_t size) {
  name[0] = 0;
  HANDLE dir = CreateFileA(folder[0] ? folder : ".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (dir == INVALID_HANDLE_VALUE) return;
  wchar_t wide[MAX_PATH + 1];
  if (GetVolumeInformationByHandleW(dir, NULL, 0, NULL, NULL, NULL, wide, MAX_PATH + 1))
    WideCharToMultiByte(CP_ACP, 0, wide, -1, name, (int)size, NULL, NULL);
  CloseHandle(dir);
}

int CheckImageTarget(const char* path, uint64_t imageBytes, char* message, size_t size) {
  char folder[PATH_BYTES];
  FolderOf(path, folder, sizeof folder);
  char fileSystem[MAX_PATH + 1];
  FileSystemOf(folder, fileSystem, sizeof fileSystem);

  uint64_t freeBytes = FREE_BYTES_UNKNOWN;
  ULARGE_INTEGER available;  // honours the user's disk quota
  if (GetDiskFreeSpaceExA(folder[0] ? folder : NULL, &available, NULL, NULL)) {
    freeBytes = available.QuadPart;
    // The image replaces a file of that name: its space comes back when it is truncated.
    WIN32_FILE_ATTRIBUTE_DATA existing;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &existing) &&
        !(existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      freeBytes += ((uint64_t)existing.nFileSizeHigh << 32) | existing.nFileSizeLow;
  }

  TargetVerdict verdict = JudgeTarget(fileSystem, freeBytes, imageBytes);
  if (verdict == TARGET_OK) return 1;
  FormatTargetRefusal(message, size, verdict, freeBytes, imageBytes);
  return 0;
}
