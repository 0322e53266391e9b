// The character sets of disc titles: Japanese discs write theirs in Shift-JIS (Windows' code page
// 932), the others in Windows-1252. Pure, any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum TitleCharset { TITLE_SHIFT_JIS, TITLE_WESTERN };

// The Unicode code point of the one character in `bytes` (1 byte, or 2 for a Shift-JIS double-byte
// character); 0 when the bytes name no character of the set.
uint32_t DecodeTitleChar(TitleCharset charset, const uint8_t* bytes, size_t count);
