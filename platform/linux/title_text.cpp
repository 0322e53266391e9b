// Disc titles' characters through glibc's iconv, which knows Windows' code pages 932 and 1252 by
// name, so a title reads the same as on Windows.
#include "../title_text.h"

#include <iconv.h>

#include <mutex>

uint32_t DecodeTitleChar(TitleCharset charset, const uint8_t* bytes, size_t count) {
  // One converter per character set, shared: iconv keeps state, so calls take turns.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  static iconv_t shiftJis = iconv_open("UTF-32LE", "CP932");
  static iconv_t western = iconv_open("UTF-32LE", "CP1252");
  iconv_t converter = charset == TITLE_SHIFT_JIS ? shiftJis : western;
  if (converter == (iconv_t)-1) return count == 1 && bytes[0] < 0x80 ? bytes[0] : 0;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = (char*)bytes;
  size_t inLeft = count;
  uint8_t out[8];
  char* outAt = (char*)out;
  size_t outLeft = sizeof out;
  if (iconv(converter, &in, &inLeft, &outAt, &outLeft) == (size_t)-1 || inLeft != 0 || outLeft != 4) return 0;
  return (uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16 | (uint32_t)out[3] << 24;
}

