// The disc header at the start of block 0: kind, game code, disc number, revision and title,
// made safe to show. The worker reads it once block 0 has arrived; pure, any thread.
#include "disc_header.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "safe_text.h"

constexpr uint32_t kWiiMagic = 0x5D1C9EA3;       // big-endian at 0x18
constexpr uint32_t kGameCubeMagic = 0xC2339F3D;  // big-endian at 0x1C
constexpr size_t kTitleOffset = 0x20;
constexpr size_t kTitleBytes = 64;
constexpr UINT kShiftJis = 932;
constexpr UINT kWestern = 1252;

static uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static bool IsShiftJisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// One character of the title (two bytes for a Shift-JIS double-byte one); returns the bytes used.
static size_t PutTitleChar(SafeText* text, const uint8_t* p, size_t left, UINT codePage) {
  size_t n = 1;
  if (codePage == kShiftJis && IsDBCSLeadByteEx(kShiftJis, p[0])) {
    // A lead byte without a trail byte is one bad character; what follows it is read on its own.
    if (left < 2 || !IsShiftJisTrail(p[1])) {
      PutCodePoint(text, '?');
      return 1;
    }
    n = 2;
  }
  wchar_t w[2];
  // MB_ERR_INVALID_CHARS: an undefined code must fail rather than turn into the code page's
  // default character, which for 932 is a katakana middle dot that real titles use.
  int got = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, (const char*)p, (int)n, w, 2);
  PutCodePoint(text, got == 1 ? w[0] : '?');
  return n;
}

int ReadDiscIdentity(const uint8_t* block, size_t length, DiscIdentity* out) {
  memset(out, 0, sizeof *out);
  if (length < DISC_HEADER_BYTES) return 0;

  for (int i = 0; i < 6; i++) out->gameId[i] = block[i] >= 0x20 && block[i] < 0x7F ? (char)block[i] : '?';
  out->discNumber = block[6];
  out->revision = block[7];
  if (BigEndian32(block + 0x18) == kWiiMagic)
    out->kind = DISC_WII;
  else if (BigEndian32(block + 0x1C) == kGameCubeMagic)
    out->kind = DISC_GAMECUBE;
  else
    out->kind = DISC_UNKNOWN;

  // Japanese discs (region letter 'J') write the title in Shift-JIS, the others in Windows-1252.
  const UINT codePage = block[3] == 'J' ? kShiftJis : kWestern;
  const uint8_t* title = block + kTitleOffset;
  const void* nul = memchr(title, 0, kTitleBytes);
  const size_t titleBytes = nul ? (size_t)((const uint8_t*)nul - title) : kTitleBytes;
  SafeText text;
  BeginText(&text, out->title, sizeof out->title);
  for (size_t i = 0; i < titleBytes;) i += PutTitleChar(&text, title + i, titleBytes - i, codePage);
  while (text.length > 0 && out->title[text.length - 1] == ' ') out->title[--text.length] = '\0';
  return 1;
}

void FormatIdentityLine(const DiscIdentity& disc, char* out, size_t size) {
  SafeText text;
  BeginText(&text, out, size);
  PutUtf8(&text, "Disc: ");
  PutUtf8(&text, disc.gameId);
  if (disc.title[0]) {
    PutUtf8(&text, kSeparator);
    PutUtf8(&text, disc.title);
  }
  char numbers[64];
  snprintf(numbers, sizeof numbers, "%sdisc %d%srevision %d", kSeparator, disc.discNumber + 1, kSeparator,
           disc.revision);
  PutUtf8(&text, numbers);
}
