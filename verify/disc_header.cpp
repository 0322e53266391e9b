// The disc header at the start of block 0: kind, game code, disc number, revision and title,
// made safe to show. The worker reads it once block 0 has arrived; pure, any thread.
#include "disc_header.h"

#include <stdio.h>
#include <string.h>

#include "../platform/title_text.h"
#include "../text/safe_text.h"

constexpr uint32_t kWiiMagic = 0x5D1C9EA3;       // big-endian at 0x18
constexpr uint32_t kGameCubeMagic = 0xC2339F3D;  // big-endian at 0x1C
constexpr size_t kTitleOffset = 0x20;
constexpr size_t kTitleBytes = 64;

static uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static bool IsShiftJisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Code page 932's lead bytes of a double-byte character.
static bool IsShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One character of the title (two bytes for a Shift-JIS double-byte one); returns the bytes used.
static size_t PutTitleChar(SafeText* text, const uint8_t* p, size_t left, TitleCharset charset) {
  size_t n = 1;
  if (charset == TITLE_SHIFT_JIS && IsShiftJisLead(p[0])) {
    // A lead byte without a trail byte is one bad character; what follows it is read on its own.
    if (left < 2 || !IsShiftJisTrail(p[1])) {
      PutCodePoint(text, '?');
      return 1;
    }
    n = 2;
  }
  const uint32_t c = DecodeTitleChar(charset, p, n);
  PutCodePoint(text, c ? c : '?');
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
  const TitleCharset charset = block[3] == 'J' ? TITLE_SHIFT_JIS : TITLE_WESTERN;
  const uint8_t* title = block + kTitleOffset;
  const void* nul = memchr(title, 0, kTitleBytes);
  const size_t titleBytes = nul ? (size_t)((const uint8_t*)nul - title) : kTitleBytes;
  SafeText text;
  BeginText(&text, out->title, sizeof out->title);
  for (size_t i = 0; i < titleBytes;) i += PutTitleChar(&text, title + i, titleBytes - i, charset);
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
