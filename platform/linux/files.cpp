// Files on Linux. "On the disk" is fdatasync of the file; a rename that puts a file in place is
// made durable by an fsync of its folder, since the new name lives in the folder's own data.
#include "../files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "../paths.h"

std::string SystemErrorText(SystemError error) {
  char text[256];
  const char* message = strerror_r((int)error, text, sizeof text);  // GNU: may return its own text
  std::string sentence = message && *message ? message : "error " + std::to_string(error);
  return sentence + ".";
}

// ENOTDIR counts as absent too: "a.txt/b" where a.txt is a file names nothing.
bool IsNotFound(SystemError error) { return error == ENOENT || error == ENOTDIR; }

SystemError EndOfFileError() { return ENODATA; }

struct InputFile {
  int fd;
};

InputFile* OpenInputFile(const char* path, bool sequential, SystemError* error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat info;
  // A failed fstat does not refuse the file; it opens as usual.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {  // Windows refuses to open a folder as a file
    close(fd);
    *error = EISDIR;
    return nullptr;
  }
  // Only advice to the kernel about read-ahead; its result is not checked.
  if (sequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return new InputFile{fd};
}

int InputFileSize(InputFile* file, uint64_t* size, SystemError* error) {
  struct stat info;
  if (fstat(file->fd, &info) != 0) {
    *error = errno;
    return 0;
  }
  *size = (uint64_t)info.st_size;
  return 1;
}

int ReadInputFile(InputFile* file, void* buffer, uint32_t want, uint32_t* got, SystemError* error) {
  // A read may return less than asked (a pipe, a signal, a FUSE file); the caller wants the piece whole.
  uint32_t done = 0;
  // The loop stops early only at end of file, so `got` is below `want` only there: with 1000 bytes
  // left and 4096 asked, it returns 1 with 1000.
  while (done < want) {
    ssize_t n = read(file->fd, (uint8_t*)buffer + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      return 0;
    }
    if (n == 0) break;
    done += (uint32_t)n;
  }
  *got = done;
  return 1;
}

int SeekInputFile(InputFile* file, uint64_t offset, SystemError* error) {
  if (lseek(file->fd, (off_t)offset, SEEK_SET) < 0) {
    *error = errno;
    return 0;
  }
  return 1;
}

void CloseInputFile(InputFile* file) {
  if (!file) return;
  close(file->fd);
  delete file;
}

// "e" is glibc's close-on-exec flag, matching the O_CLOEXEC of the other opens.
FILE* CreateOutputFile(const char* path) { return fopen(path, "wbe"); }

int SeekOutputFile(FILE* file, uint64_t offset, SystemError* error) {
  // The flush sends bytes still buffered to the old position before the seek; fseeko takes an
  // off_t, so offsets past 2 GiB work.
  if (fflush(file) != 0 || fseeko(file, (off_t)offset, SEEK_SET) != 0) {
    *error = errno;
    return 0;
  }
  return 1;
}

// Only meaningful right after the failed stdio call, before anything else can change errno.
SystemError StreamWriteError() { return errno; }

int ForceToDisk(FILE* file) {
  if (fflush(file) != 0) return 0;
  // The stream's buffer must reach the kernel before fdatasync can put it on the disk.
  return fdatasync(fileno(file)) == 0;
}

// The folder part of `path`, for its fsync.
static std::string FolderOf(const char* path) {
  // "a.bin" gives ".", "/a.bin" gives "/", "x/y/a.bin" gives "x/y".
  const char* slash = LastSeparator(path);
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, (size_t)(slash - path));
}

static int SyncFolder(const char* path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

SystemError WriteWholeFile(const char* path, const uint8_t* bytes, size_t length) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  SystemError error = 0;
  // An interrupted write is retried; a write of zero bytes becomes EIO so the loop cannot spin.
  for (size_t at = 0; !error && at < length;) {
    ssize_t n = write(fd, bytes + at, length - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else if (n == 0)
      error = EIO;
    else
      at += (size_t)n;
  }
  if (!error && fdatasync(fd) != 0) error = errno;
  // The first error is kept: a close failure is reported only when writing and syncing succeeded.
  if (close(fd) != 0 && !error) error = errno;
  // On any failure the file is removed, so no partial file stays at `path`; O_TRUNC has already
  // emptied an older one.
  if (error) unlink(path);
  return error;
}

int MoveIntoPlace(const char* from, const char* to, SystemError* error) {
  if (rename(from, to) != 0) {
    if (error) *error = errno;
    return 0;
  }
  // A 0 here comes after the rename has happened: the file is at `to`, but the new name may not
  // yet be on the disk.
  if (!SyncFolder(to)) {
    if (error) *error = errno;
    return 0;
  }
  return 1;
}

// A file that is already gone counts as removed, so removing twice gives 1 both times.
int RemoveFile(const char* path) { return unlink(path) == 0 || errno == ENOENT; }

bool PathExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

bool IsFolder(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int FileSizeAt(const char* path, uint64_t* size) {
  struct stat info;
  if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return 0;
  *size = (uint64_t)info.st_size;
  return 1;
}

int MakeOneFolder(const char* path, SystemError* error) {
  if (mkdir(path, 0755) == 0) return 1;
  *error = errno;
  // 1 when made, 2 when a folder already stands there, 0 otherwise, including EEXIST for a file of
  // that name.
  return *error == EEXIST && IsFolder(path) ? 2 : 0;
}

// Fails quietly when the folder still holds anything.
void RemoveEmptyFolder(const char* path) { rmdir(path); }

std::vector<std::string> FileNamesIn(const char* folder) {
  std::vector<std::string> names;
  // An empty folder name means the current folder.
  DIR* dir = opendir(folder[0] ? folder : ".");
  if (!dir) return names;
  const std::string prefix = std::string(folder[0] ? folder : ".") + "/";
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_type == DT_DIR) continue;
    // Some file systems leave d_type as DT_UNKNOWN, so stat decides; "." and ".." are folders and
    // are skipped either way.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info;  // a link counts as what it points to
      if (stat((prefix + entry->d_name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    }
    names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

std::vector<std::string> FileNamesEndingIn(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  const size_t n = strlen(suffix);
  for (std::string& name : FileNamesIn(folder))
    if (name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> FilesMatchingPattern(const char* pattern) {
  std::vector<std::string> paths;
  glob_t found;
  // No match and any glob error both give an empty list; GLOB_NOSORT leaves the order unspecified.
  if (glob(pattern, GLOB_NOSORT, nullptr, &found) != 0) return paths;
  for (size_t i = 0; i < found.gl_pathc; i++)
    if (!IsFolder(found.gl_pathv[i])) paths.push_back(found.gl_pathv[i]);
  globfree(&found);
  return paths;
}

int FreeSpace(const char* folder, uint64_t* bytes) {
  struct statvfs info;  // f_bavail: what an unprivileged user may still take
  if (statvfs(folder[0] ? folder : ".", &info) != 0) return 0;
  *bytes = (uint64_t)info.f_bavail * info.f_frsize;
  return 1;
}

void FileSystemName(const char* folder, char* name, size_t size) {
  static const struct {
    long magic;
    const char* name;
  } kKnown[] = {
      {0x4d44, "vfat"}, {0xEF53, "ext4"}, {0x9123683E, "btrfs"}, {0x58465342, "xfs"}, {0x2011BAB0, "exfat"},
      {0x5346544e, "ntfs"}, {0x65735546, "fuse"}, {0x01021994, "tmpfs"}, {0x6969, "nfs"}, {0xFF534D42, "cifs"},
  };
  // The name stays empty when statfs fails or the type is not in the table.
  if (size > 0) name[0] = 0;
  struct statfs info;
  if (statfs(folder[0] ? folder : ".", &info) != 0) return;
  for (const auto& known : kKnown)
    if ((long)info.f_type == known.magic) snprintf(name, size, "%s", known.name);
}

// vfat and msdos are Linux's names for FAT12/16/32; exFAT holds large files.
bool IsFatFileSystem(const char* name) {
  // Any name beginning with "fat" matches; "exfat" does not, since it begins otherwise.
  return strncasecmp(name, "fat", 3) == 0 || strcasecmp(name, "vfat") == 0 || strcasecmp(name, "msdos") == 0;
}
