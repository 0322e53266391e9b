// What both systems' paths share: the order of a folder's images as the file manager shows them, a
// file's name after the last separator, and a relative path made whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

// Checks the path helpers both systems share, built with kPathSeparator so the same cases run on
// either. SortInNameOrder reorders a vector in place by file name: runs of digits compare as
// numbers and case is ignored. LastSeparator points at the final separator, or gives null.
// FullPath makes a relative name whole in the caller's buffer and reports a buffer too small. Path
// puts each name under a folder so that sorting sees a folder part.
std::string Path(const std::string& name) { return std::string("images") + kPathSeparator + name; }

TEST(Paths, ImagesInTheFileManagersOrder) {
  const struct {
    std::vector<std::string> given, sorted;
  } cases[] = {
      {{"Disc 10.iso", "Disc 2.iso", "Disc 1.iso"}, {"Disc 1.iso", "Disc 2.iso", "Disc 10.iso"}},
      {{"b.iso", "A.iso", "c.iso"}, {"A.iso", "b.iso", "c.iso"}},             // case ignored
      {{"Game 100.iso", "game 20.iso", "Game 3.iso"}, {"Game 3.iso", "game 20.iso", "Game 100.iso"}},
      {{"x.iso", "x.iso"}, {"x.iso", "x.iso"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& name : c.given) paths.push_back(Path(name));
    SortInNameOrder(&paths);
    std::vector<std::string> expected;
    for (const std::string& name : c.sorted) expected.push_back(Path(name));
    EXPECT_EQ(paths, expected) << c.given[0];
  }
}

// "a" sorts before "b", yet "b/Disc 1.iso" must come first, so the folder part plays no role in
// the order.
TEST(Paths, TheOrderIsByNameNotByFolder) {
  std::vector<std::string> paths = {std::string("a") + kPathSeparator + "Disc 2.iso",
                                    std::string("b") + kPathSeparator + "Disc 1.iso"};
  SortInNameOrder(&paths);
  EXPECT_EQ(paths[0], std::string("b") + kPathSeparator + "Disc 1.iso");
}

TEST(Paths, NameFollowsTheLastSeparatorAndARelativePathIsMadeWhole) {
  const std::string path = std::string("a") + kPathSeparator + "b" + kPathSeparator + "c.iso";
  ASSERT_NE(LastSeparator(path.c_str()), nullptr);
  EXPECT_STREQ(LastSeparator(path.c_str()) + 1, "c.iso");
  // A bare name has no separator, so the name is the whole string.
  EXPECT_EQ(LastSeparator("c.iso"), nullptr);
  char full[PATH_BYTES];
  ASSERT_TRUE(FullPath("c.iso", full, sizeof full));
  const std::string whole = full;
  EXPECT_GT(whole.size(), 6u);
  EXPECT_EQ(whole.substr(whole.size() - 6), std::string(1, kPathSeparator) + "c.iso");
  // Four bytes cannot hold "c.iso" and its NUL, so FullPath must return false instead of writing a
  // cut path.
  EXPECT_FALSE(FullPath("c.iso", full, 4)) << "a buffer too small must be told";
}

}  // namespace
