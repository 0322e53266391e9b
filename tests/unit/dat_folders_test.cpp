// Where the Redump check looks for DATs: the profile's folder that File > Get Redump DATs fills,
// once it exists, before the program's own folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "verify/redump_lookup.h"

namespace {

std::string ProgramFolder() {
  char path[PATH_BYTES];
  DWORD n = GetModuleFileNameA(NULL, path, PATH_BYTES);
  std::string s(path, n);
  return s.substr(0, s.find_last_of('\\'));
}

TEST(DatFolders, TheProfilesFolderOnceItExistsThenTheProgramsOwn) {
  char temp[PATH_BYTES];
  GetTempPathA(PATH_BYTES, temp);
  const std::string profile = std::string(temp) + "kavrel-profile-" + std::to_string(GetCurrentProcessId());
  const std::string dats = profile + "\\Kavrel DVD Extract Tool\\DATs";
  char saved[PATH_BYTES] = "";
  const bool hadProfile = GetEnvironmentVariableA("LOCALAPPDATA", saved, PATH_BYTES) > 0;
  ASSERT_TRUE(SetEnvironmentVariableA("LOCALAPPDATA", (profile + "\\").c_str()));

  char user[PATH_BYTES];
  ASSERT_TRUE(UserDatFolder(user, sizeof user));
  EXPECT_EQ(std::string(user), dats);
  char folders[3][PATH_BYTES];
  ASSERT_EQ(DatFolders(folders, 3), 1) << "a folder that is not there was listed";
  EXPECT_EQ(std::string(folders[0]), ProgramFolder());

  CreateDirectoryA(profile.c_str(), NULL);
  CreateDirectoryA((profile + "\\Kavrel DVD Extract Tool").c_str(), NULL);
  CreateDirectoryA(dats.c_str(), NULL);
  EXPECT_EQ(DatFolders(folders, 3), 2);
  EXPECT_EQ(std::string(folders[0]), dats);
  EXPECT_EQ(std::string(folders[1]), ProgramFolder());

  RemoveDirectoryA(dats.c_str());
  RemoveDirectoryA((profile + "\\Kavrel DVD Extract Tool").c_str());
  RemoveDirectoryA(profile.c_str());
  SetEnvironmentVariableA("LOCALAPPDATA", hadProfile ? saved : NULL);
}

}  // namespace
