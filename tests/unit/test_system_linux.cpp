// Test support on Linux: TMPDIR, /dev/full and /proc/self.
#include <dirent.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "test_system.h"

std::string NewTempFolder(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset and falls back to /tmp; the process id keeps test processes
  // that run side by side in separate folders.
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid());
  // Clears a folder left behind by an earlier process that had the same id, so the folder starts
  // empty.
  RemoveTree(folder);
  mkdir(folder.c_str(), 0700);
  return folder;
}

// Writes to /dev/full are buffered and then fail with ENOSPC when flushed; `path` is not needed
// here.
FILE* StreamThatCannotFlush(const std::string&) { return fopen("/dev/full", "wb"); }

static int Entries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) n++;
  closedir(dir);
  // Returns -1 when the folder cannot be opened.
  return n - 2;  // . and ..
}

ProcessCounts CountsOfThisProcess() {
  ProcessCounts c;
  // opendir holds a descriptor of its own on /proc/self/fd while it lists, so one is taken off.
  c.handles = Entries("/proc/self/fd") - 1;  // the listing's own descriptor
  c.threads = Entries("/proc/self/task");
  struct mallinfo2 heap = mallinfo2();  // bytes the heap holds for the program, mapped blocks included
  // uordblks counts the arena bytes in use and hblkhd the blocks mapped on their own.
  c.privateBytes = heap.uordblks + heap.hblkhd;
  return c;
}

UserDataBase PointUserDataAt(const std::string& base) {
  const char* value = getenv("XDG_DATA_HOME");
  UserDataBase saved = {value != nullptr, value ? value : ""};
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  return saved;
}

void RestoreUserData(const UserDataBase& saved) {
  // When the variable was unset before, it is unset again instead of being restored as an empty
  // value.
  if (saved.had)
    setenv("XDG_DATA_HOME", saved.value.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

std::string ExpectedDatFolder(const std::string& base) { return base + "/kavrel"; }
