// The Redump check: looks a disc up in Logiqx XML DATs, read through the system's XML reader
// (platform/dat_xml.h), and judges a whole image by what it found.
#include "redump_dat.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dat_xml.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "../text/safe_text.h"

// --- serials and versions ---------------------------------------------------------------------

static std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseSerial(const std::string& serial, DatSerial* out) {
  const size_t dash = serial.find('-', 3);
  if (dash == std::string::npos || serial.size() < dash + 5) return false;
  memcpy(out->gameId, serial.data() + dash + 1, 4);
  out->gameId[4] = '\0';
  const size_t after = dash + 5;  // where a dash and the disc number may follow the game ID
  out->discNumber = serial.size() > after + 1 && serial[after] == '-' && IsDigit(serial[after + 1])
                        ? serial[after + 1] - '0'
                        : 0;
  return true;
}

int ParseVersion(const std::string& version) {
  size_t first = version.size();
  while (first > 0 && IsDigit(version[first - 1])) first--;
  int revision = 0;
  for (size_t i = first; i < version.size() && revision < 100000; i++) revision = revision * 10 + (version[i] - '0');
  return revision;
}

bool GameIsDisc(const std::string& serials, const std::string& version, const DiscIdentity& disc) {
  if (disc.kind == DISC_UNKNOWN) return false;
  const bool korean = disc.kind == DISC_GAMECUBE && disc.gameId[3] == 'K';
  const int revision = ParseVersion(Trimmed(version));
  if (korean ? revision % 0x30 != disc.revision % 0x30 : revision != disc.revision) return false;
  size_t start = 0;
  while (start <= serials.size()) {
    size_t comma = serials.find(',', start);
    if (comma == std::string::npos) comma = serials.size();
    DatSerial serial;
    if (ParseSerial(Trimmed(serials.substr(start, comma - start)), &serial) &&
        memcmp(serial.gameId, disc.gameId, 4) == 0 && serial.discNumber == disc.discNumber)
      return true;
    start = comma + 1;
  }
  return false;
}

// --- reading a DAT ------------------------------------------------------------------------------

static bool ParseSize(const char* s, uint64_t* size) {
  if (!*s) return false;
  uint64_t n = 0;
  for (; *s; s++) {
    if (!IsDigit(*s) || n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + (uint64_t)(*s - '0');
  }
  *size = n;
  return true;
}

// A checksum attribute as lower-case hex into `out` (`size` - 1 digits): "" when there is none, "?"
// when it is not that many hex digits (it then matches nothing).
static void CopyHex(const char* value, char* out, size_t size) {
  out[0] = '\0';
  if (!value) return;
  const size_t digits = size - 1;
  size_t i = 0;
  for (; i < digits && value[i]; i++) {
    char c = value[i];
    if (c >= 'A' && c <= 'F') c = (char)(c - 'A' + 'a');
    if (!(IsDigit(c) || (c >= 'a' && c <= 'f'))) break;
    out[i] = c;
  }
  if (i < digits || value[i]) {
    out[0] = '?';
    out[1] = '\0';
    return;
  }
  out[i] = '\0';
}

// A rom element; false when its size is missing or no number (such a rom can match nothing).
static bool ReadRom(DatXml* xml, DatRom* rom) {
  const char* size = DatXmlAttribute(xml, "size");
  if (!size || !ParseSize(size, &rom->size)) return false;
  CopyHex(DatXmlAttribute(xml, "crc"), rom->crc32, sizeof rom->crc32);
  CopyHex(DatXmlAttribute(xml, "md5"), rom->md5, sizeof rom->md5);
  CopyHex(DatXmlAttribute(xml, "sha1"), rom->sha1, sizeof rom->sha1);
  return true;
}

// Text of a serial or a version: ASCII, any other character '?', never longer than a sane one.
static void AppendText(std::string* to, const char* text) {
  for (const unsigned char* c = (const unsigned char*)text; *c && to->size() < 1024; c++) {
    if (*c < 0x80)
      to->push_back((char)*c);
    else if ((*c & 0xC0) != 0x80)  // the first byte of a character of several
      to->push_back('?');
  }
}

// Whether a DAT of the system its header names may list discs of `console`: Redump names its
// DATs "Nintendo - GameCube" and "Nintendo - Wii"; a DAT named otherwise might hold either.
static bool MayListConsole(const std::string& system, DiscKind console) {
  if (system.find("GameCube") != std::string::npos) return console == DISC_GAMECUBE;
  if (system.find("Wii") != std::string::npos) return console == DISC_WII;
  return true;
}

// What one DAT says, kept apart until the DAT has been read whole.
struct DatFile {
  const RedumpLookup* lookup;
  std::vector<DatGame> candidates, others;
  bool sawSerial;
  std::string system;         // the header's <name>
  std::string date, version;  // the header's <date> and <version>
};

// The game being read.
struct GameText {
  DatGame game;
  std::string serials, version;
};

static void FinishGame(DatFile* dat, GameText* text) {
  const RedumpLookup& lookup = *dat->lookup;
  DatGame& game = text->game;
  if (GameIsDisc(text->serials, text->version, lookup.disc)) {
    dat->candidates.push_back(std::move(game));
  } else {
    // Only a rom of the image's size can ever match it.
    game.roms.erase(std::remove_if(game.roms.begin(), game.roms.end(),
                                   [&](const DatRom& rom) { return rom.size != lookup.imageSize; }),
                    game.roms.end());
    if (!game.roms.empty()) dat->others.push_back(std::move(game));
  }
  *text = GameText{};
}

static int Unreadable(char* why, size_t whySize, const char* text) {
  if (whySize > 0) snprintf(why, whySize, "%s", text);
  return -1;
}

// One pass over a DAT: datafile > header > name, datafile > game > serial, version and rom.
// Returns 1 when it was read whole, -1 otherwise.
static int Scan(DatXml* xml, DatFile* dat, char* why, size_t whySize) {
  GameText current;
  std::string* text = nullptr;  // where the text of the element being read goes, if anywhere
  bool inGame = false, inHeader = false;
  DatXmlNode type;
  DatXmlStep step;
  while ((step = NextDatXmlNode(xml, &type)) == DAT_XML_NODE) {
    const int depth = DatXmlDepth(xml);
    if (type == DAT_XML_END_ELEMENT) {
      if (depth == 2) text = nullptr;
      if (depth == 1) {
        if (inGame) FinishGame(dat, &current);
        inGame = inHeader = false;
      }
      continue;
    }
    if (type == DAT_XML_TEXT) {
      if (text && depth == 3) AppendText(text, DatXmlText(xml));
      continue;
    }
    if (type != DAT_XML_ELEMENT) continue;
    const char* name = DatXmlName(xml);
    const bool empty = DatXmlIsEmpty(xml);
    if (depth == 0) {
      if (strcmp(name, "datafile") != 0) return Unreadable(why, whySize, "not a DAT: no <datafile> element");
    } else if (depth == 1 && !empty && strcmp(name, "game") == 0) {
      inGame = true;
      const char* value = DatXmlAttribute(xml, "name");
      char gameName[256];
      SafeText safe;
      BeginText(&safe, gameName, sizeof gameName);
      if (value) PutUtf8(&safe, value);
      current.game.name = gameName;
    } else if (depth == 1 && !empty && strcmp(name, "header") == 0) {
      inHeader = true;
    } else if (depth == 2 && inGame) {
      DatRom rom;
      if (strcmp(name, "rom") == 0 && ReadRom(xml, &rom)) current.game.roms.push_back(rom);
      const bool serial = strcmp(name, "serial") == 0;
      if (serial) dat->sawSerial = true;
      if (!empty && serial) text = &current.serials;
      if (!empty && strcmp(name, "version") == 0) text = &current.version;
    } else if (depth == 2 && inHeader && !empty) {
      if (strcmp(name, "name") == 0) text = &dat->system;
      if (strcmp(name, "date") == 0) text = &dat->date;
      if (strcmp(name, "version") == 0) text = &dat->version;
    }
  }
  if (step != DAT_XML_END) {
    char message[64];
    snprintf(message, sizeof message, "not well-formed XML at line %u", DatXmlLine(xml));
    return Unreadable(why, whySize, message);
  }
  return 1;
}

// The day a DAT is of: its header's date up to the first space, else its version's; "" when it
// gives neither (or one too long to be a date).
static std::string DatDay(const DatFile& dat) {
  std::string day = Trimmed(dat.date);
  if (day.empty()) day = Trimmed(dat.version);
  day = day.substr(0, day.find(' '));
  return day.size() < sizeof(RedumpLookup::newestDate) ? day : std::string();
}

static bool SameRom(const DatRom& a, const DatRom& b) {
  return a.size == b.size && strcmp(a.crc32, b.crc32) == 0 && strcmp(a.md5, b.md5) == 0 && strcmp(a.sha1, b.sha1) == 0;
}

// A DAT read whole joins the lookup. A game listed by two DATs (the same DAT in two folders) is
// one candidate.
static void Merge(DatFile* dat, RedumpLookup* lookup) {
  for (DatGame& game : dat->candidates) {
    auto same = std::find_if(lookup->candidates.begin(), lookup->candidates.end(),
                             [&](const DatGame& known) { return known.name == game.name; });
    if (same == lookup->candidates.end()) {
      lookup->candidates.push_back(std::move(game));
      continue;
    }
    for (const DatRom& rom : game.roms)
      if (std::none_of(same->roms.begin(), same->roms.end(), [&](const DatRom& r) { return SameRom(r, rom); }))
        same->roms.push_back(rom);
  }
  for (DatGame& game : dat->others) lookup->others.push_back(std::move(game));
  if (lookup->disc.kind != DISC_UNKNOWN && !MayListConsole(dat->system, lookup->disc.kind)) return;
  if (lookup->disc.kind != DISC_UNKNOWN) (dat->sawSerial ? lookup->serialDats : lookup->plainDats)++;
  // Dates as Redump writes them ("2022-05-22") put the newest last in text order.
  const std::string day = DatDay(*dat);
  if (!day.empty() && strcmp(day.c_str(), lookup->newestDate) > 0)
    memcpy(lookup->newestDate, day.c_str(), day.size() + 1);
}

static int ReadDatFile(const char* path, RedumpLookup* lookup, char* why, size_t whySize) {
  if (whySize > 0) why[0] = '\0';
  const char* problem = nullptr;
  DatXml* xml = OpenDatXml(path, &problem);
  if (!xml) return Unreadable(why, whySize, problem);
  DatFile dat = {lookup, {}, {}, false, {}, {}, {}};
  int read = Scan(xml, &dat, why, whySize);
  CloseDatXml(xml);
  if (read > 0) Merge(&dat, lookup);
  return read;
}

void BeginLookup(RedumpLookup* lookup, const DiscIdentity& disc, uint64_t imageSize) {
  lookup->disc = disc;
  lookup->imageSize = imageSize;
  lookup->datsFound = 0;
  lookup->failedDat[0] = '\0';
  lookup->why[0] = '\0';
  lookup->serialDats = 0;
  lookup->plainDats = 0;
  lookup->newestDate[0] = '\0';
  lookup->candidates.clear();
  lookup->others.clear();
}

int ReadDat(const char* path, RedumpLookup* lookup, char* why, size_t whySize) {
  return ReadDatFile(path, lookup, why, whySize);
}

// Names in byte order with ASCII letters in one case, the same order on every system; names that
// differ only in case (Linux keeps both) in plain byte order.
static bool BeforeIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : (unsigned char)c; };
  const auto before = [&](char x, char y) { return lower(x) < lower(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), before)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), before)) return false;
  return a < b;
}

void ReadDatFolder(const char* folder, RedumpLookup* lookup) {
  std::string prefix = folder;
  if (!prefix.empty() && LastSeparator(prefix.c_str()) != prefix.c_str() + prefix.size() - 1) prefix += kPathSeparator;
  std::vector<std::string> names = FileNamesEndingIn(folder, ".dat");
  std::sort(names.begin(), names.end(), BeforeIgnoringCase);
  for (const std::string& name : names) {
    lookup->datsFound++;
    char why[sizeof lookup->why];
    if (ReadDatFile((prefix + name).c_str(), lookup, why, sizeof why) < 0 && !lookup->failedDat[0]) {
      PathToUtf8(name.c_str(), lookup->failedDat, sizeof lookup->failedDat);  // the first failure is the one told
      memcpy(lookup->why, why, sizeof why);
    }
  }
}

// --- the verdict --------------------------------------------------------------------------------

// Size and SHA-1 must be there and equal; CRC32 and MD5, when listed, must agree as well.
static bool RomMatches(const DatRom& rom, uint64_t size, const ChecksumTexts& hex) {
  return rom.size == size && strcmp(rom.sha1, hex.sha1) == 0 && (!rom.crc32[0] || strcmp(rom.crc32, hex.crc32) == 0) &&
         (!rom.md5[0] || strcmp(rom.md5, hex.md5) == 0);
}

static const DatGame* MatchingGame(const std::vector<DatGame>& games, uint64_t size, const ChecksumTexts& hex) {
  for (const DatGame& game : games)
    for (const DatRom& rom : game.roms)
      if (RomMatches(rom, size, hex)) return &game;
  return nullptr;
}

static void SetName(DatResult* out, const std::string& name) {
  SafeText text;
  BeginText(&text, out->gameName, sizeof out->gameName);
  PutUtf8(&text, name.c_str());
}

void JudgeDump(const RedumpLookup& lookup, uint64_t size, const DiscChecksums& sums, DatResult* out) {
  memset(out, 0, sizeof *out);
  ChecksumTexts hex;
  FormatChecksums(sums, &hex);
  const DatGame* match = MatchingGame(lookup.candidates, size, hex);
  if (!match) match = MatchingGame(lookup.others, size, hex);
  if (match) {
    out->verdict = DAT_VERIFIED;
    SetName(out, match->name);
  } else if (!lookup.candidates.empty()) {
    out->verdict = DAT_BAD_DUMP;
    SetName(out, lookup.candidates[0].name);
  } else if (lookup.datsFound == 0) {
    out->verdict = DAT_NONE_FOUND;
  } else if (lookup.failedDat[0]) {
    out->verdict = DAT_UNREADABLE;
    memcpy(out->datFile, lookup.failedDat, sizeof out->datFile);
    memcpy(out->why, lookup.why, sizeof out->why);
  } else {
    out->verdict = lookup.plainDats > 0 && lookup.serialDats == 0 ? DAT_NO_SERIALS : DAT_NOT_LISTED;
    memcpy(out->datDate, lookup.newestDate, sizeof out->datDate);
  }
}

void FormatVerdictLine(const DatResult& result, const char* datsCommand, char* out, size_t size) {
  SafeText text;
  BeginText(&text, out, size);
  switch (result.verdict) {
    case DAT_VERIFIED:
      PutUtf8(&text, "Redump: verified");
      PutUtf8(&text, kSeparator);
      PutUtf8(&text, result.gameName);
      break;
    case DAT_BAD_DUMP:
      PutUtf8(&text, "Redump: bad dump");
      PutUtf8(&text, kSeparator);
      PutUtf8(&text, result.gameName);
      PutUtf8(&text, " has other checksums");
      break;
    case DAT_NOT_LISTED:
    case DAT_NO_SERIALS:
      PutUtf8(&text, "Redump: not in the DAT");
      if (result.datDate[0]) {
        PutUtf8(&text, " of ");
        PutUtf8(&text, result.datDate);
      }
      PutUtf8(&text, " (no known good dump matches)");
      if (result.verdict == DAT_NO_SERIALS) {
        PutUtf8(&text, kSeparator);
        PutUtf8(&text, "a DAT without serials cannot tell a bad dump from an unknown disc");
      }
      break;
    case DAT_NONE_FOUND:
      PutUtf8(&text, "Redump: no DAT found (");
      PutUtf8(&text, datsCommand);
      PutUtf8(&text, " fetches them)");
      break;
    case DAT_UNREADABLE:
      PutUtf8(&text, "Redump: cannot read ");
      PutUtf8(&text, result.datFile);
      PutUtf8(&text, ": ");
      PutUtf8(&text, result.why);
      break;
  }
}

int FormatEntryLine(const RedumpLookup& lookup, char* out, size_t size) {
  SafeText text;
  BeginText(&text, out, size);
  if (lookup.candidates.empty()) return 0;
  PutUtf8(&text, "Redump entry: ");
  PutUtf8(&text, lookup.candidates[0].name.c_str());
  if (lookup.candidates.size() > 1) {
    char more[32];
    snprintf(more, sizeof more, " and %u more", (unsigned)(lookup.candidates.size() - 1));
    PutUtf8(&text, more);
  }
  return 1;
}
