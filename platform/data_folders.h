// Where Redump's DATs live: the user's own folder, where kavrel dats and File > Get Redump DATs
// install them, and on Windows also the program's folder, where users have always put them.
#pragma once
#include <stddef.h>

// Windows: %LOCALAPPDATA%\Kavrel DVD Extract Tool\DATs; Linux: $XDG_DATA_HOME/kavrel, or
// ~/.local/share/kavrel when the variable is unset or empty. 0 when the system names no such folder.
int UserDatFolder(char* out, size_t size);
// The program's own folder on Windows; 0 on Linux, where programs live in /usr/bin.
int ProgramDatFolder(char* out, size_t size);
// Why UserDatFolder gave nothing, for a user.
const char* NoUserDatFolderText();
