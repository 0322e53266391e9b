// Where the DATs live on Linux: the XDG base directory for a user's data.
#include "../data_folders.h"

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// $HOME, else the user's home from the password database.
static std::string Home() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

int UserDatFolder(char* out, size_t size) {
  const char* data = getenv("XDG_DATA_HOME");
  std::string folder;
  if (data && data[0] == '/') {  // the XDG base directory rules ignore a relative one
    folder = data;
  } else {
    const std::string home = Home();
    if (home.empty()) return 0;
    folder = home + "/.local/share";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/kavrel";
  if (folder.size() >= size) return 0;
  snprintf(out, size, "%s", folder.c_str());
  return 1;
}

int ProgramDatFolder(char*, size_t) { return 0; }

const char* NoUserDatFolderText() {
  return "Neither XDG_DATA_HOME nor HOME names a folder for the user's data to hold Redump's DATs.";
}
