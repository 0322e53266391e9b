// The disc header as the log shows it: kind, game code and title made safe to show. Shift-JIS
// bytes come from Python ("...".encode("shift_jis")); the expected texts are this file's own
// UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/text_cut.h"
#include "verify/disc_header.h"

namespace {

// These are the words that mark a disc's kind, written big-endian at 0x18 and 0x1C by Block0. The
// "neither" case stores the GameCube word with its bytes reversed, so a read in the wrong byte
// order would wrongly match it.
const uint32_t kWii = 0x5D1C9EA3, kGameCube = 0xC2339F3D;

// "ゼルダの伝説 風のタクト" in Shift-JIS.
const std::string kZeldaShiftJis =
    "\x83\x5b\x83\x8b\x83\x5f\x82\xcc\x93\x60\x90\xe0\x20\x95\x97\x82\xcc\x83\x5e\x83\x4e\x83\x67";

// Writes the value most significant byte first into block[at] through block[at + 3]. The caller
// must keep at + 4 within the block.
void PutBigEndian(std::vector<uint8_t>& block, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) block[at + i] = (uint8_t)(value >> (24 - 8 * i));
}

// Block 0 of a disc, 0x400 bytes (more than the header), zero where not given.
std::vector<uint8_t> Block0(const std::string& gameId, uint32_t at18, uint32_t at1C, const std::string& title,
                            uint8_t discNumber = 0, uint8_t revision = 0) {
  std::vector<uint8_t> block(0x400, 0);
  // gameId and title are copied with no length check. An id longer than six bytes would have bytes
  // 6 and 7 overwritten, and a title must fit in the 0x3E0 bytes after 0x20.
  std::copy(gameId.begin(), gameId.end(), block.begin());
  block[6] = discNumber;
  block[7] = revision;
  PutBigEndian(block, 0x18, at18);
  PutBigEndian(block, 0x1C, at1C);
  std::copy(title.begin(), title.end(), block.begin() + 0x20);
  return block;
}

// When both words are present, the disc is read as Wii. The Shift-JIS and Windows-1252 readings of
// the same title bytes differ only in the game code, so the code alone chooses the decoding. In
// "trailing spaces", the tab is shown as '?' and only the spaces after it are trimmed.
TEST(DiscHeader, KindGameCodeAndTitle) {
  const struct {
    const char* what;
    std::string gameId;
    uint32_t at18, at1C;
    std::string title;
    DiscKind kind;
    const char *expectedId, *expectedTitle;
  } cases[] = {
      {"GameCube", "GALE01", 0, kGameCube, "Super Smash Bros. Melee", DISC_GAMECUBE, "GALE01",
       "Super Smash Bros. Melee"},
      {"Wii", "RMGE01", kWii, 0, "Super Mario Galaxy", DISC_WII, "RMGE01", "Super Mario Galaxy"},
      {"both magic words", "RMGE01", kWii, kGameCube, "X", DISC_WII, "RMGE01", "X"},
      {"neither magic word", "GALE01", 0, 0x3D9F33C2, "X", DISC_UNKNOWN, "GALE01", "X"},
      {"Shift-JIS on a Japanese disc", "GZLJ01", 0, kGameCube, kZeldaShiftJis, DISC_GAMECUBE, "GZLJ01",
       "ゼルダの伝説 風のタクト"},
      // Python: bytes.decode("cp1252"), its undefined 0x90 shown as '?'.
      {"the same bytes on a US disc", "GZLE01", 0, kGameCube, kZeldaShiftJis, DISC_GAMECUBE, "GZLE01",
       "ƒ[ƒ‹ƒ_‚Ì“`?à •—‚Ìƒ^ƒNƒg"},
      {"Windows-1252", "GC6E01", 0, kGameCube, "Pok\xe9mon Colosseum \x80\x85", DISC_GAMECUBE, "GC6E01",
       "Pokémon Colosseum €…"},
      {"unprintable bytes", std::string("G\x01LE\xff" "1"), 0, kGameCube, "\x07" "Bad\x7fTitle\x81\x9d\x1b[2J",
       DISC_GAMECUBE, "G?LE?1", "?Bad?Title???[2J"},
      // A lead byte with a bad trail byte, an undefined pair, a user-defined (private use) pair
      // and a lead byte at the end; the middle dot 0x8145 is a real character.
      {"bad Shift-JIS", "GZLJ01", 0, kGameCube, "A\x81 B\x85\x40" "C\xf0\x40" "D\x81\x45\xb6" "E\x82", DISC_GAMECUBE,
       "GZLJ01", "A? B?C?D・ｶE?"},
      {"64 bytes without a NUL", "GALE01", 0, kGameCube, std::string(64, 'A') + "BBBB", DISC_GAMECUBE, "GALE01",
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
      {"trailing spaces", "GALE01", 0, kGameCube, "Title \t   ", DISC_GAMECUBE, "GALE01", "Title ?"},
      {"only spaces", "GALE01", 0, kGameCube, "    ", DISC_GAMECUBE, "GALE01", ""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> block = Block0(c.gameId, c.at18, c.at1C, c.title);
    DiscIdentity disc;
    // An ASSERT inside the loop ends the whole test at the first header that is refused, since the
    // later checks would read an unfilled DiscIdentity.
    ASSERT_EQ(ReadDiscIdentity(block.data(), block.size(), &disc), 1) << c.what;
    EXPECT_EQ(disc.kind, c.kind) << c.what;
    EXPECT_STREQ(disc.gameId, c.expectedId) << c.what;
    EXPECT_STREQ(disc.title, c.expectedTitle) << c.what;
  }
}

// DISC_HEADER_BYTES is the smallest length accepted; one byte fewer returns 0.
TEST(DiscHeader, ShortBlock) {
  const std::vector<uint8_t> block = Block0("GALE01", 0, kGameCube, "Title");
  DiscIdentity disc;
  EXPECT_EQ(ReadDiscIdentity(block.data(), DISC_HEADER_BYTES - 1, &disc), 0);
  EXPECT_EQ(ReadDiscIdentity(block.data(), DISC_HEADER_BYTES, &disc), 1);
}

std::string IdentityLine(const std::vector<uint8_t>& block) {
  DiscIdentity disc;
  // EXPECT is used here rather than ASSERT, because a gtest ASSERT cannot return from a function
  // that returns a value.
  EXPECT_EQ(ReadDiscIdentity(block.data(), block.size(), &disc), 1);
  char line[512];
  FormatIdentityLine(disc, line, sizeof line);
  return line;
}

// The disc number is shown one above the stored byte (0 gives disc 1, 255 gives disc 256), while
// the revision is shown as stored. An empty title drops its field and its separator.
TEST(DiscHeader, IdentityLine) {
  const struct {
    std::vector<uint8_t> block;
    const char* line;
  } cases[] = {
      {Block0("GALE01", 0, kGameCube, "Super Smash Bros. Melee", 0, 2),
       "Disc: GALE01 · Super Smash Bros. Melee · disc 1 · revision 2"},
      {Block0("GZLJ01", 0, kGameCube, kZeldaShiftJis, 1, 0), "Disc: GZLJ01 · ゼルダの伝説 風のタクト · disc 2 · revision 0"},
      {Block0("RMGE01", kWii, 0, "", 255, 255), "Disc: RMGE01 · disc 256 · revision 255"},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentityLine(c.block), c.line);
}

TEST(DiscHeader, IdentityLineInASmallBuffer) {
  const std::vector<uint8_t> block = Block0("GZLJ01", 0, kGameCube, kZeldaShiftJis, 1, 0);
  DiscIdentity disc;
  ASSERT_EQ(ReadDiscIdentity(block.data(), block.size(), &disc), 1);
  // The Shift-JIS title and the "·" separators turn into multibyte UTF-8 characters, so many of
  // the buffer sizes tried fall in the middle of a character.
  ExpectCutCleanlyAtEverySize([&](char* out, size_t size) { FormatIdentityLine(disc, out, size); },
                              "Disc: GZLJ01 · ゼルダの伝説 風のタクト · disc 2 · revision 0");
}

}  // namespace
