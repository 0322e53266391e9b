// Bounded UTF-8 output for lines made of text from outside the program: a disc's title, a DAT's
// names, a path the system gives. Text goes in one code point at a time; whatever cannot be shown
// becomes '?', and a piece that does not fit is cut before a code point, never inside one. Below
// everything, the system's seams included; pure, any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The separator of the log lines' pieces: " · " (U+00B7).
constexpr char kSeparator[] = " \xC2\xB7 ";

struct SafeText {
  char* out;
  size_t size;    // bytes of `out`, the NUL included
  size_t length;  // bytes written, the NUL excluded
  bool full;      // something did not fit: nothing more goes in, so no later piece follows a cut
};

// `out` holds "" afterwards (when size > 0).
void BeginText(SafeText* text, char* out, size_t size);
void PutCodePoint(SafeText* text, uint32_t c);
void PutWide(SafeText* text, const wchar_t* s, size_t count);
void PutUtf8(SafeText* text, const char* s);
