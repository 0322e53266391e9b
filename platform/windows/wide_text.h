// Text in the ANSI code page (UTF-8 under the manifest) as the wide calls take it. Windows files
// only.
#pragma once
#include <string>

// `ansi` in UTF-16; "" when it is not text of that code page.
std::wstring AnsiToWide(const char* ansi);
