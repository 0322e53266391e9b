// What a disc says about itself in its first bytes: the kind of disc, the game and the title.
// Pure functions over bytes already received; any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum DiscKind {
  DISC_UNKNOWN = 0,  // neither magic word: a damaged or unusual disc
  DISC_GAMECUBE = 1,
  DISC_WII = 2,
};

// The disc header's fields, made safe to show: every text is UTF-8 and holds no control
// characters (a byte that cannot be shown becomes '?').
struct DiscIdentity {
  DiscKind kind;
  char gameId[7];    // game code (4) and maker code (2), e.g. "GALE01"
  int discNumber;    // 0-based, as on the disc
  int revision;
  char title[256];   // at most 64 bytes of the header, Shift-JIS decoded for Japanese discs
};

// The size of a whole GameCube disc's image (a Wii disc's: wii_layers.h).
constexpr uint64_t GAMECUBE_IMAGE_BYTES = 1459978240ull;

// The header occupies the first 0x60 bytes of block 0.
constexpr size_t DISC_HEADER_BYTES = 0x60;

// Reads the header at the start of `block`; `length` must be at least DISC_HEADER_BYTES.
// Returns 0 only when the block is too short.
int ReadDiscIdentity(const uint8_t* block, size_t length, DiscIdentity* out);

// The log line naming the disc, UTF-8:
// "Disc: GALE01 · Super Smash Bros. Melee · disc 1 · revision 2" (the disc number counted from 1).
void FormatIdentityLine(const DiscIdentity& disc, char* out, size_t size);
