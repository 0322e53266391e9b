// Whether the folder chosen for an image can hold it. Asked after the save dialog, before the
// file is created and the console contacted, so that an extraction that cannot succeed is
// refused at once rather than after an hour of transfer.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The largest file a FAT or FAT32 volume can hold: 4 GiB - 1.
constexpr uint64_t FAT_MAX_FILE_BYTES = 0xFFFFFFFFull;
// Free space the system would not tell: never a reason to refuse.
constexpr uint64_t FREE_BYTES_UNKNOWN = UINT64_MAX;

enum TargetVerdict { TARGET_OK, TARGET_FILE_TOO_LARGE, TARGET_NO_SPACE };

// `fileSystem`: the volume's file system name as the system reports it ("NTFS", "FAT32", ...;
// "" when unknown). `freeBytes`: the room the image may take: the free space available to the
// user plus the size of the files the image replaces. `besideBytes`: what a dump writes beside the
// image before the image goes (an RVZ made of it), at the most; 0 for a dump to an ISO.
TargetVerdict JudgeTarget(const char* fileSystem, uint64_t freeBytes, uint64_t imageBytes, uint64_t besideBytes = 0);
// The box text of a refusal.
void FormatTargetRefusal(char* out, size_t size, TargetVerdict verdict, uint64_t freeBytes, uint64_t imageBytes,
                         uint64_t besideBytes = 0);
// Asks the system about the volume of `path` and judges it. `alsoReplaced`: another file the dump
// replaces (an RVZ dump's target), whose room counts; null for none. Returns 1 when the image may
// be written there; otherwise 0 with the box text in `message`.
int CheckImageTarget(const char* path, uint64_t imageBytes, char* message, size_t size, uint64_t besideBytes = 0,
                     const char* alsoReplaced = nullptr);
