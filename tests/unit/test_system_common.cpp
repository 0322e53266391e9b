// The test support both systems share: folders and files through the standard library.
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "test_system.h"

// Plain concatenation with kPathSeparator; nothing is trimmed or merged, so a `folder` that
// already ends in a separator gets two.
std::string InFolder(const std::string& folder, const std::string& name) { return folder + kPathSeparator + name; }

void WriteTestFile(const std::string& path, const std::string& content) {
  // u8path reads `path` as UTF-8, so a non-ASCII name opens the same file on both systems; trunc
  // empties a file already there.
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), (std::streamsize)content.size());
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // The error_code overload keeps remove_all from throwing, so a missing folder simply removes
  // nothing.
  std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
}

void MakeFolders(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::u8path(path), ignored);
}
