// Where the Redump check looks for DATs: the user's folder that kavrel dats and File > Get Redump
// DATs fill, once it exists, before the program's own folder (Windows only).
#include <gtest/gtest.h>

#include <string>

#include "platform/data_folders.h"
#include "platform/files.h"
#include "test_system.h"
#include "verify/redump_lookup.h"

namespace {

TEST(DatFolders, TheUsersFolderOnceItExistsThenTheProgramsOwn) {
  const std::string base = NewTempFolder("kavrel-data");
  const UserDataBase saved = PointUserDataAt(base);
  const std::string dats = ExpectedDatFolder(base);

  char user[PATH_BYTES];
  ASSERT_TRUE(UserDatFolder(user, sizeof user));
  EXPECT_EQ(std::string(user), dats);
  char program[PATH_BYTES];
  const bool hasProgramFolder = ProgramDatFolder(program, sizeof program);
  char folders[3][PATH_BYTES];
  ASSERT_EQ(DatFolders(folders, 3), hasProgramFolder ? 1 : 0) << "a folder that is not there was listed";
  if (hasProgramFolder) EXPECT_EQ(std::string(folders[0]), program);

  MakeFolders(dats);
  ASSERT_EQ(DatFolders(folders, 3), hasProgramFolder ? 2 : 1);
  EXPECT_EQ(std::string(folders[0]), dats);
  if (hasProgramFolder) EXPECT_EQ(std::string(folders[1]), program);

  RemoveTree(base);
  RestoreUserData(saved);
}

}  // namespace
