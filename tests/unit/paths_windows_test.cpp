// Paths on Windows, in the ANSI code page: their length as the system counts it (UTF-16 units, not
// bytes), and their text as UTF-8 for the log and the dump record. The unit tests run in a Western code page,
// as the program does on a Windows older than the manifest's UTF-8 code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace {

TEST(PathsWindows, WesternNamesBecomeUtf8AndAreCutBeforeACharacter) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are written in code page 1252, this process has " << GetACP();
  const struct {
    const char* ansi;
    size_t size;
    const char* utf8;
  } kCases[] = {
      {"melee.iso", 64, "melee.iso"},
      {"caf\xe9 \xc6sop.iso", 64, "caf\xc3\xa9 \xc3\x86sop.iso"},
      {"\xe9\xe9\xe9", 6, "\xc3\xa9\xc3\xa9"},  // the third needs 7 bytes with the NUL
      {"", 8, ""},
  };
  for (const auto& c : kCases) {
    char out[64];
    PathToUtf8(c.ansi, out, c.size);
    EXPECT_EQ(std::string(out), c.utf8) << c.ansi;
  }
}

TEST(PathsWindows, PathsOfAtMost259CharactersFit) {
  const std::string longest = "C:\\" + std::string(MAX_PATH - 4, 'a');  // 259 units
  EXPECT_TRUE(PathFitsSystem(longest.c_str()));
  EXPECT_FALSE(PathFitsSystem((longest + "a").c_str()));
}

}  // namespace
