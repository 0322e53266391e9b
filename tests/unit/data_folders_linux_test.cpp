// Where the DATs live on Linux: $XDG_DATA_HOME/kavrel, or ~/.local/share/kavrel when the variable is
// unset, empty or relative (the XDG base directory rules ignore a relative one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/data_folders.h"
#include "platform/paths.h"

namespace {

TEST(DataFoldersLinux, XdgDataHomeElseTheHomesLocalShare) {
  const struct {
    const char* xdg;  // null: unset
    const char* home;
    const char* folder;
  } cases[] = {
      {"/data/alice", "/home/alice", "/data/alice/kavrel"},
      {"/data/alice/", "/home/alice", "/data/alice/kavrel"},
      {nullptr, "/home/alice", "/home/alice/.local/share/kavrel"},
      {"", "/home/alice", "/home/alice/.local/share/kavrel"},
      {"relative/data", "/home/alice", "/home/alice/.local/share/kavrel"},
  };
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    char folder[PATH_BYTES];
    ASSERT_TRUE(UserDatFolder(folder, sizeof folder)) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_STREQ(folder, c.folder) << (c.xdg ? c.xdg : "(unset)");
  }
  if (xdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (home) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
