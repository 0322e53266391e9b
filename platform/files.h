// Files as the workers use them: image files read in large pieces, records and DATs written and
// put in place whole, folders listed and made, the room on a drive. What "on the disk" means is the
// system's: FlushFileBuffers on Windows; fdatasync of the file, and fsync of its folder after a
// rename, on Linux. Any thread; one open file belongs to one thread at a time.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// The system's error number (Windows: GetLastError; Linux: errno); 0 is none.
typedef unsigned long SystemError;

// The system's text for an error, as boxes take it (the system's code page; PathToUtf8 makes it
// UTF-8), without a trailing line end: "Not ready.".
std::string SystemErrorText(SystemError error);
// Whether the error says the file or a folder of its path does not exist.
bool IsNotFound(SystemError error);
// The error a read reports when the file ended before it should have.
SystemError EndOfFileError();

// A file open for reading.
struct InputFile;
// Null on failure, with `error` set. `sequential`: read once from start to end (the system may
// read ahead).
InputFile* OpenInputFile(const char* path, bool sequential, SystemError* error);
// 1 with the size of the open file, or 0 with `error` set.
int InputFileSize(InputFile* file, uint64_t* size, SystemError* error);
// Reads up to `want` bytes at the current position; 1 with the count in `got` (0 at the end of the
// file), or 0 with `error` set.
int ReadInputFile(InputFile* file, void* buffer, uint32_t want, uint32_t* got, SystemError* error);
void CloseInputFile(InputFile* file);  // null is fine
// Moves the read position to `offset` bytes from the file's start (past 4 GiB too); 1, or 0 with
// `error` set.
int SeekInputFile(InputFile* file, uint64_t offset, SystemError* error);

// A new file (or one truncated) for buffered binary writing, as fopen "wb" (large files too).
FILE* CreateOutputFile(const char* path);
// Writes out the stream's buffer and moves its position to `offset` bytes from the file's start
// (past 4 GiB too); 1, or 0 with `error` set.
int SeekOutputFile(FILE* file, uint64_t offset, SystemError* error);
// The system's error of a stream write that just failed (a full disk: ENOSPC, ERROR_DISK_FULL).
SystemError StreamWriteError();
// Flushes the stream's buffer and waits until the system has written the file's data to the
// device; 1 when both succeeded. Can take seconds for a large file on a slow drive.
int ForceToDisk(FILE* file);
// Writes `bytes` into a new file at `path` and forces it to the disk; 0, or the error (the
// half-written file is gone then).
SystemError WriteWholeFile(const char* path, const uint8_t* bytes, size_t length);
// Renames `from` to `to`, replacing a file of that name, durably: once this returns 1 the new name
// survives a power cut. 0 with `error` set (may be null) on failure.
int MoveIntoPlace(const char* from, const char* to, SystemError* error = nullptr);
// Removes a file; 1 when it is gone.
int RemoveFile(const char* path);

// Whether `path` names something, and whether it is a folder.
bool PathExists(const char* path);
bool IsFolder(const char* path);
// The size of the file at `path`; 0 when it is a folder or cannot be asked.
int FileSizeAt(const char* path, uint64_t* size);
// Makes one folder; 1 when it was made, 2 when it was there already, 0 with `error` set.
int MakeOneFolder(const char* path, SystemError* error);
// Removes a folder, only when it is empty.
void RemoveEmptyFolder(const char* path);
// The names of the plain files in `folder` (no folders), in no particular order.
std::vector<std::string> FileNamesIn(const char* folder);
// The names of the files in `folder` whose names end in `suffix` (".dat"), case ignored.
std::vector<std::string> FileNamesEndingIn(const char* folder, const char* suffix);
// The plain files a wildcard pattern ("D:\\Games\\*.iso", "/srv/games/*.iso") matches, each as the
// pattern's folder followed by its name, in no particular order.
std::vector<std::string> FilesMatchingPattern(const char* pattern);

// Free space for this user on the drive of `folder` ("" for the current folder); 0 when the system
// would not tell.
int FreeSpace(const char* folder, uint64_t* bytes);
// The file system of the drive that holds `folder`, as the system names it ("NTFS", "FAT32",
// "vfat", "ext4"…); "" when unknown.
void FileSystemName(const char* folder, char* name, size_t size);
// Whether a file system of that name cannot hold a file of 4 GiB or more (FAT12/16/32).
bool IsFatFileSystem(const char* name);
