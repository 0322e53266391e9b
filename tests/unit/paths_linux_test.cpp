// Paths on Linux: bytes shown as UTF-8 (what is no UTF-8 becomes '?', never a broken character), the
// kernel's limits, and the natural order's finer points.
#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

TEST(PathsLinux, BytesShowAsUtf8) {
  const struct {
    const char* path;
    size_t size;
    const char* utf8;
  } cases[] = {
      {"melee.iso", 64, "melee.iso"},
      {"caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.iso", 64, "caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.iso"},
      {"caf\xe9.iso", 64, "caf?.iso"},               // Latin-1, not UTF-8
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 6, "\xc3\xa9\xc3\xa9"},  // the third needs 7 bytes with the NUL
      {"", 8, ""},
  };
  for (const auto& c : cases) {
    char out[64];
    PathToUtf8(c.path, out, c.size);
    EXPECT_EQ(std::string(out), c.utf8) << c.path;
  }
}

TEST(PathsLinux, TheKernelsLimits) {
  const std::string name(NAME_MAX, 'a');
  EXPECT_TRUE(PathFitsSystem(("/srv/" + name).c_str()));
  EXPECT_FALSE(PathFitsSystem(("/srv/" + name + "a").c_str())) << "a name over NAME_MAX bytes";
  std::string deep;
  while (deep.size() < PATH_MAX) deep += "/" + std::string(100, 'b');
  EXPECT_FALSE(PathFitsSystem(deep.c_str())) << "a path of PATH_MAX bytes or more";
}

TEST(PathsLinux, LeadingZerosDecideOnlyWhenAllElseIsEqual) {
  std::vector<std::string> paths = {"/g/Disc 007.iso", "/g/Disc 7.iso", "/g/Disc 08.iso"};
  SortInNameOrder(&paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/g/Disc 7.iso", "/g/Disc 007.iso", "/g/Disc 08.iso"}));
}

}  // namespace
