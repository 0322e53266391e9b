// What the unit tests need of the system they run on, one implementation per system
// (test_system_windows.cpp, test_system_linux.cpp), so the tests read the same on both.
#pragma once
#include <stddef.h>
#include <stdio.h>

#include <string>

// A new empty folder under the system's temporary folder, named after `name` and this process.
std::string NewTempFolder(const std::string& name);
// `folder` and `name` joined by the system's separator.
std::string InFolder(const std::string& folder, const std::string& name);
// Writes `content` into the file at `path`, replacing it.
void WriteTestFile(const std::string& path, const std::string& content);
// Removes a folder and everything in it (nothing when it is not there).
void RemoveTree(const std::string& path);

// Makes a folder and the ones above it.
void MakeFolders(const std::string& path);

// The environment that names the user's data folder (Windows: LOCALAPPDATA; Linux: XDG_DATA_HOME),
// pointed at `base` for a test and put back afterwards.
struct UserDataBase {
  bool had;
  std::string value;
};
UserDataBase PointUserDataAt(const std::string& base);
void RestoreUserData(const UserDataBase& saved);
// Where the DATs then live below `base`.
std::string ExpectedDatFolder(const std::string& base);

// A stream opened for binary writing into which buffered writes succeed, but whose flush fails,
// and whose data the system can never force to a device: Windows, a handle opened for reading
// only; Linux, /dev/full. `path` names a scratch file the system may use.
FILE* StreamThatCannotFlush(const std::string& path);

// What a leak would make grow.
struct ProcessCounts {
  int handles = 0;  // open handles (Windows) or file descriptors (Linux)
  int threads = 0;
  size_t privateBytes = 0;
};
ProcessCounts CountsOfThisProcess();
