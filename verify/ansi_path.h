// Paths as the program's ANSI calls take and return them. The manifest makes UTF-8 the process's
// code page (Windows 10 1903 and later; older systems keep theirs), so a character of a path takes
// up to three bytes, while the system still counts a path in UTF-16 units: at most MAX_PATH with
// its NUL, since the program does not opt in to longer paths. Pure, any thread.
#pragma once
#include <windows.h>
#include <stddef.h>

#include <string>
#include <vector>

// Bytes that hold any path the system's file functions accept, in the ANSI code page, NUL
// included: three bytes for each UTF-16 unit (a surrogate pair, two units, is four bytes).
constexpr size_t PATH_BYTES = 3 * MAX_PATH;

// `ansi` (the ANSI code page) in UTF-16; "" when it is not text of that code page.
std::wstring AnsiToWide(const char* ansi);
// Whether the system's file functions take `path`: fewer than MAX_PATH UTF-16 units.
bool PathFitsSystem(const char* path);
// `ansi` as UTF-8, for the log and the dump record, whatever the code page; a name that does not
// fit is cut before a character, never inside one.
void AnsiToUtf8(const char* ansi, char* out, size_t size);
// Sorts paths by their file names as Explorer does (digits by their value: "Disc 2" before
// "Disc 10"); paths of equal names keep their order.
void SortInExplorerOrder(std::vector<std::string>* paths);
