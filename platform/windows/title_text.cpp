// Disc titles' characters through Windows' own code pages.
#include "../title_text.h"

#include <windows.h>

uint32_t DecodeTitleChar(TitleCharset charset, const uint8_t* bytes, size_t count) {
  wchar_t w[2];
  // MB_ERR_INVALID_CHARS: an undefined code must fail rather than turn into the code page's
  // default character, which for 932 is a katakana middle dot that real titles use.
  int got = MultiByteToWideChar(charset == TITLE_SHIFT_JIS ? 932 : 1252, MB_ERR_INVALID_CHARS, (const char*)bytes,
                                (int)count, w, 2);
  return got == 1 ? w[0] : 0;
}
