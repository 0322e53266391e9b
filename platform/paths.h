// Paths as the program's file calls take and return them: on Windows in the ANSI code page, which
// the manifest makes UTF-8 (a character takes up to three bytes, while the system still counts a
// path in UTF-16 units); on Linux the bytes the kernel takes, shown as UTF-8. Pure, any thread.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

// Bytes that hold any path the system's file calls accept, NUL included (Windows: 259 UTF-16
// units of up to 3 bytes and a NUL; Linux: PATH_MAX).
constexpr size_t PATH_BYTES = 4096;

// The folder separator the program writes into paths it makes.
extern const char kPathSeparator;

// Whether the system's file calls take `path` (Windows: fewer than MAX_PATH UTF-16 units).
bool PathFitsSystem(const char* path);
// The last folder separator in `path`, or null: a path's file name follows it.
const char* LastSeparator(const char* path);
// `path` as UTF-8 for the log, the records and the output, whatever the system's encoding; a name
// that does not fit is cut before a character, never inside one, and bytes that are no text show
// as '?'.
void PathToUtf8(const char* path, char* out, size_t size);
// Sorts paths by their file names in the order the system's file manager shows them (digits by
// their value: "Disc 2" before "Disc 10"; case ignored); paths of equal names keep their order.
void SortInNameOrder(std::vector<std::string>* paths);
// `path` made absolute, as the save dialog would give it (the file need not exist); 0 when it
// does not fit `size`.
int FullPath(const char* path, char* out, size_t size);
// Whether two file names are the same file's name on this system (Windows ignores case).
bool SameFileName(const char* a, const char* b);
