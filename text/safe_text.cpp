// Bounded UTF-8 output. The texts come from a disc, from files anybody can write and from the
// system's names, so each code point is checked before it reaches a line.
#include "safe_text.h"

#include <string.h>

static bool Showable(uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;  // C0, DEL, C1
  if (c >= 0xD800 && c <= 0xDFFF) return false;              // a surrogate alone
  if (c >= 0xE000 && c <= 0xF8FF) return false;              // private use: no agreed glyph
  if (c >= 0xF0000) return false;                            // private use planes, and beyond Unicode
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;              // noncharacters
  if ((c & 0xFFFE) == 0xFFFE) return false;
  if (c == 0xFFFD) return false;  // a decoder's own mark for bytes it could not read
  // Direction overrides would reorder the rest of the line.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return false;
  return true;
}

void BeginText(SafeText* text, char* out, size_t size) {
  text->out = out;
  text->size = size;
  text->length = 0;
  text->full = size == 0;
  if (size > 0) out[0] = '\0';
}

void PutCodePoint(SafeText* text, uint32_t c) {
  if (!Showable(c)) c = '?';
  char bytes[4];
  size_t n;
  if (c < 0x80) {
    bytes[0] = (char)c;
    n = 1;
  } else if (c < 0x800) {
    bytes[0] = (char)(0xC0 | (c >> 6));
    bytes[1] = (char)(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    bytes[0] = (char)(0xE0 | (c >> 12));
    bytes[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = (char)(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = (char)(0xF0 | (c >> 18));
    bytes[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = (char)(0x80 | (c & 0x3F));
    n = 4;
  }
  if (text->full || text->length + n >= text->size) {
    text->full = true;
    return;
  }
  memcpy(text->out + text->length, bytes, n);
  text->length += n;
  text->out[text->length] = '\0';
}

void PutWide(SafeText* text, const wchar_t* s, size_t count) {
  for (size_t i = 0; i < count; i++) {
    uint32_t c = (uint16_t)s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + ((uint16_t)s[i + 1] - 0xDC00);
      i++;
    }
    PutCodePoint(text, c);
  }
}

// One code point of NUL-terminated UTF-8; returns the bytes it took (at least 1). Malformed
// input gives U+FFFD, which PutCodePoint shows as '?'.
static size_t DecodeUtf8(const unsigned char* s, uint32_t* c) {
  size_t n;
  uint32_t least;
  if (s[0] < 0x80) {
    *c = s[0];
    return 1;
  } else if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    n = 2, least = 0x80, *c = s[0] & 0x1F;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    n = 3, least = 0x800, *c = s[0] & 0x0F;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    n = 4, least = 0x10000, *c = s[0] & 0x07;
  } else {
    *c = 0xFFFD;
    return 1;
  }
  for (size_t i = 1; i < n; i++) {
    if ((s[i] & 0xC0) != 0x80) {  // the terminating NUL stops here too
      *c = 0xFFFD;
      return i;
    }
    *c = (*c << 6) | (s[i] & 0x3F);
  }
  if (*c < least || *c > 0x10FFFF) *c = 0xFFFD;  // overlong, or beyond Unicode
  return n;
}

void PutUtf8(SafeText* text, const char* s) {
  const unsigned char* p = (const unsigned char*)s;
  while (*p && !text->full) {
    uint32_t c;
    p += DecodeUtf8(p, &c);
    PutCodePoint(text, c);
  }
}
