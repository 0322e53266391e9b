// Files on Windows, through the ANSI calls (UTF-8 under the manifest). "On the disk" is
// FlushFileBuffers; a rename that puts a file in place is MoveFileEx with MOVEFILE_WRITE_THROUGH.
#include "../files.h"

#include <windows.h>
#include <io.h>

#include <string.h>

// FormatMessage fills at most 512 bytes; trailing CR, LF and spaces are cut, so a message ending
// in "\r\n" loses both, and a code with no system text comes back as "error " and its number.
std::string SystemErrorText(SystemError error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)error, 0, text,
                           sizeof text, NULL);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) n--;
  if (n == 0) return "error " + std::to_string(error);
  return std::string(text, n);
}

// A missing file and a missing folder on the way to it both count as not found.
bool IsNotFound(SystemError error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

SystemError EndOfFileError() { return ERROR_HANDLE_EOF; }

struct InputFile {
  HANDLE handle;
};

// Others may only read while this handle is open, so a file being written elsewhere fails to open;
// `sequential` only hints a front-to-back scan.
InputFile* OpenInputFile(const char* path, bool sequential, SystemError* error) {
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return nullptr;
  }
  return new InputFile{handle};
}

int InputFileSize(InputFile* file, uint64_t* size, SystemError* error) {
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(file->handle, &bytes)) {
    *error = GetLastError();
    return 0;
  }
  *size = (uint64_t)bytes.QuadPart;
  return 1;
}

// Success can bring fewer bytes than `want`, and zero at the end of the file, so callers go by
// `got`, not by the return value alone.
int ReadInputFile(InputFile* file, void* buffer, uint32_t want, uint32_t* got, SystemError* error) {
  DWORD read = 0;
  if (!ReadFile(file->handle, buffer, want, &read, NULL)) {
    *error = GetLastError();
    return 0;
  }
  *got = read;
  return 1;
}

int SeekInputFile(InputFile* file, uint64_t offset, SystemError* error) {
  LARGE_INTEGER to;
  to.QuadPart = (LONGLONG)offset;
  if (!SetFilePointerEx(file->handle, to, NULL, FILE_BEGIN)) {
    *error = GetLastError();
    return 0;
  }
  return 1;
}

void CloseInputFile(InputFile* file) {
  if (!file) return;
  CloseHandle(file->handle);
  delete file;
}

FILE* CreateOutputFile(const char* path) { return fopen(path, "wb"); }

// The stream's pending bytes are flushed before the move; a failed flush or seek both report the
// thread's last system error.
int SeekOutputFile(FILE* file, uint64_t offset, SystemError* error) {
  if (fflush(file) != 0 || _fseeki64(file, (__int64)offset, SEEK_SET) != 0) {
    *error = GetLastError();
    return 0;
  }
  return 1;
}

// The C run time's write ends in WriteFile, whose error stays the thread's last one; but Wine's run
// time loses it when the write was a flush of the stream's buffer: never "success", then.
SystemError StreamWriteError() {
  DWORD error = GetLastError();
  return error ? error : ERROR_WRITE_FAULT;
}

// Two steps: fflush moves the C run time's buffer into the system, then FlushFileBuffers, on the
// handle behind the stream's descriptor, puts the system's cache on the disk; 0 when either fails.
int ForceToDisk(FILE* file) {
  if (fflush(file) != 0) return 0;
  HANDLE handle = (HANDLE)_get_osfhandle(_fileno(file));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

// The file is truncated or created, opened with no sharing, written and flushed; on any failure
// the partial file is deleted and the first error returned, 0 meaning success.
SystemError WriteWholeFile(const char* path, const uint8_t* bytes, size_t length) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  for (size_t at = 0; !error && at < length;) {
    // Pieces of at most 1 MiB keep each count within a DWORD: 2.5 MiB goes as 1 MiB, 1 MiB, then
    // 0.5 MiB.
    DWORD piece = length - at > (1u << 20) ? (1u << 20) : (DWORD)(length - at);
    DWORD written = 0;
    if (!WriteFile(file, bytes + at, piece, &written, NULL))
      error = GetLastError();
    else if (written == 0)
      error = ERROR_WRITE_FAULT;
    at += written;
  }
  if (!error && !FlushFileBuffers(file)) error = GetLastError();
  // A close failure is reported only when nothing before it failed, so the earliest error is kept.
  if (!CloseHandle(file) && !error) error = GetLastError();
  if (error) DeleteFileA(path);
  return error;
}

int MoveIntoPlace(const char* from, const char* to, SystemError* error) {
  // An existing target is replaced, and write-through makes the call return only once the move
  // itself is on the disk; `error` may be null.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
  if (error) *error = GetLastError();
  return 0;
}

// A file already gone counts as removed; a missing folder on its path does not, and gives 0.
int RemoveFile(const char* path) { return DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND; }

bool PathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int FileSizeAt(const char* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  *size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
  return 1;
}

// Returns 1 when created, 2 when something already has that name (with `error` set), 0 otherwise;
// one level only, so the parent must exist.
int MakeOneFolder(const char* path, SystemError* error) {
  if (CreateDirectoryA(path, NULL)) return 1;
  *error = GetLastError();
  return *error == ERROR_ALREADY_EXISTS ? 2 : 0;
}

// Failure is ignored: a folder that still holds anything stays.
void RemoveEmptyFolder(const char* path) { RemoveDirectoryA(path); }

// The pattern also matches short 8.3 names ("x.data" is "X~1.DAT"): callers check the long name.
static std::vector<std::string> FilesMatching(const char* folder, const char* pattern) {
  std::vector<std::string> names;
  std::string search = folder;
  // A separator is added only when the folder lacks one; an empty folder leaves the pattern
  // relative to the current directory.
  if (!search.empty() && search.back() != '\\' && search.back() != '/') search += '\\';
  search += pattern;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(search.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // Folders are skipped, and only bare names are returned, without the folder.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

std::vector<std::string> FileNamesIn(const char* folder) { return FilesMatching(folder, "*"); }

// The suffix is checked again, case-insensitively, on the long name: for ".dat", "X~1.DAT" matches
// the pattern but "x.data" ends in "data", so it is dropped.
std::vector<std::string> FileNamesEndingIn(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  const size_t n = strlen(suffix);
  for (std::string& name : FilesMatching(folder, (std::string("*") + suffix).c_str()))
    if (name.size() >= n && _stricmp(name.c_str() + name.size() - n, suffix) == 0) names.push_back(std::move(name));
  return names;
}

// Each path keeps the pattern's folder part: "C:\d\*.dat" yields "C:\d\a.dat", and "C:*.dat"
// yields "C:a.dat".
std::vector<std::string> FilesMatchingPattern(const char* pattern) {
  std::vector<std::string> paths;
  const char* end = pattern;  // past the pattern's folder: its last \, / or drive colon
  for (const char* c = pattern; *c; c++)
    if (*c == '\\' || *c == '/' || *c == ':') end = c + 1;
  const std::string prefix(pattern, (size_t)(end - pattern));
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return paths;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.push_back(prefix + found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return paths;
}

int FreeSpace(const char* folder, uint64_t* bytes) {
  ULARGE_INTEGER available;  // honours the user's disk quota
  // An empty folder asks about the current directory's volume.
  if (!GetDiskFreeSpaceExA(folder[0] ? folder : NULL, &available, NULL, NULL)) return 0;
  *bytes = available.QuadPart;
  return 1;
}

// Asked through a handle of the folder, so that a volume mounted into a folder of another one
// answers for itself.
void FileSystemName(const char* folder, char* name, size_t size) {
  // The name stays empty when the folder cannot be opened or the volume cannot be asked.
  name[0] = 0;
  HANDLE dir = CreateFileA(folder[0] ? folder : ".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (dir == INVALID_HANDLE_VALUE) return;
  wchar_t wide[MAX_PATH + 1];
  if (GetVolumeInformationByHandleW(dir, NULL, 0, NULL, NULL, NULL, wide, MAX_PATH + 1))
    WideCharToMultiByte(CP_ACP, 0, wide, -1, name, (int)size, NULL, NULL);
  CloseHandle(dir);
}

// "FAT", "FAT12", "FAT16", "FAT32"; exFAT holds large files.
bool IsFatFileSystem(const char* name) { return _strnicmp(name, "FAT", 3) == 0; }
