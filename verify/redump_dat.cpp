// The Redump check: looks a disc up in Logiqx XML DATs, read with Windows' XmlLite, and judges a
// whole image by what it found.
#include "redump_dat.h"

#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <xmllite.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ansi_path.h"
#include "safe_text.h"
#include "xml_reader.h"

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

static bool ParseSize(const wchar_t* s, uint64_t* size) {
  if (!*s) return false;
  uint64_t n = 0;
  for (; *s; s++) {
    if (*s < L'0' || *s > L'9' || n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + (uint64_t)(*s - L'0');
  }
  *size = n;
  return true;
}

// A checksum attribute as lower-case hex into `out` (`size` - 1 digits): "" when there is none, "?"
// when it is not that many hex digits (it then matches nothing).
static void CopyHex(const wchar_t* value, char* out, size_t size) {
  out[0] = '\0';
  if (!value) return;
  const size_t digits = size - 1;
  size_t i = 0;
  for (; i < digits && value[i]; i++) {
    wchar_t c = value[i];
    if (c >= L'A' && c <= L'F') c = (wchar_t)(c - L'A' + L'a');
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) break;
    out[i] = (char)c;
  }
  if (i < digits || value[i]) {
    out[0] = '?';
    out[1] = '\0';
    return;
  }
  out[i] = '\0';
}

// The current element's attribute `name`, or null. Valid until the reader moves on.
static const wchar_t* Attribute(IXmlReader* reader, const wchar_t* name) {
  const wchar_t* value = nullptr;
  if (reader->MoveToAttributeByName(name, NULL) != S_OK || FAILED(reader->GetValue(&value, NULL))) return nullptr;
  return value;
}

// A rom element; false when its size is missing or no number (such a rom can match nothing).
static bool ReadRom(IXmlReader* reader, DatRom* rom) {
  const wchar_t* size = Attribute(reader, L"size");
  if (!size || !ParseSize(size, &rom->size)) return false;
  CopyHex(Attribute(reader, L"crc"), rom->crc32, sizeof rom->crc32);
  CopyHex(Attribute(reader, L"md5"), rom->md5, sizeof rom->md5);
  CopyHex(Attribute(reader, L"sha1"), rom->sha1, sizeof rom->sha1);
  return true;
}

// Text of a serial or a version: ASCII, anything else '?', never longer than a sane one.
static void AppendText(std::string* to, const wchar_t* text) {
  for (; *text && to->size() < 1024; text++) to->push_back(*text < 0x80 ? (char)*text : '?');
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

// One pass over a DAT of `fileBytes` bytes: datafile > header > name, datafile > game > serial,
// version and rom. Returns 1 when it was read whole, -1 otherwise.
static int Scan(IXmlReader* reader, uint64_t fileBytes, DatFile* dat, char* why, size_t whySize) {
  GameText current;
  std::string* text = nullptr;  // where the text of the element being read goes, if anywhere
  bool inGame = false, inHeader = false;
  DatWalk walk{reader, fileBytes};
  const int& depth = walk.depth;
  XmlNodeType type;
  HRESULT hr;
  while ((hr = NextDatNode(&walk, &type)) == S_OK) {
    if (type == XmlNodeType_EndElement) {
      if (depth == 2) text = nullptr;
      if (depth == 1) {
        if (inGame) FinishGame(dat, &current);
        inGame = inHeader = false;
      }
      continue;
    }
    if (type == XmlNodeType_Text || type == XmlNodeType_CDATA) {
      const wchar_t* value = nullptr;
      if (text && depth == 3 && SUCCEEDED(reader->GetValue(&value, NULL))) AppendText(text, value);
      continue;
    }
    if (type != XmlNodeType_Element) continue;
    const wchar_t* name = nullptr;
    if (FAILED(hr = reader->GetLocalName(&name, NULL))) break;
    const bool empty = !walk.opens;
    if (depth == 0) {
      if (wcscmp(name, L"datafile") != 0) return Unreadable(why, whySize, "not a DAT: no <datafile> element");
    } else if (depth == 1 && !empty && wcscmp(name, L"game") == 0) {
      inGame = true;
      const wchar_t* value = Attribute(reader, L"name");
      char gameName[256];
      SafeText safe;
      BeginText(&safe, gameName, sizeof gameName);
      if (value) PutWide(&safe, value, wcslen(value));
      current.game.name = gameName;
    } else if (depth == 1 && !empty && wcscmp(name, L"header") == 0) {
      inHeader = true;
    } else if (depth == 2 && inGame) {
      DatRom rom;
      if (wcscmp(name, L"rom") == 0 && ReadRom(reader, &rom)) current.game.roms.push_back(rom);
      const bool serial = wcscmp(name, L"serial") == 0;
      if (serial) dat->sawSerial = true;
      if (!empty && serial) text = &current.serials;
      if (!empty && wcscmp(name, L"version") == 0) text = &current.version;
    } else if (depth == 2 && inHeader && !empty) {
      if (wcscmp(name, L"name") == 0) text = &dat->system;
      if (wcscmp(name, L"date") == 0) text = &dat->date;
      if (wcscmp(name, L"version") == 0) text = &dat->version;
    }
  }
  if (!DatWalkWhole(walk, hr)) {
    UINT line = 0;
    reader->GetLineNumber(&line);
    char message[64];
    snprintf(message, sizeof message, "not well-formed XML at line %u", line > 0 ? line : 1);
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

static int ReadDatFile(const wchar_t* path, RedumpLookup* lookup, char* why, size_t whySize) {
  if (whySize > 0) why[0] = '\0';
  uint64_t bytes = 0;
  const char* problem = nullptr;
  IXmlReader* reader = OpenDatFile(path, &bytes, &problem);
  if (!reader) return Unreadable(why, whySize, problem);
  DatFile dat = {lookup, {}, {}, false, {}, {}, {}};
  int read = Scan(reader, bytes, &dat, why, whySize);
  reader->Release();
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
  return ReadDatFile(AnsiToWide(path).c_str(), lookup, why, whySize);
}

// The names of the *.dat files in `folder` (ending in a backslash), sorted.
static std::vector<std::wstring> DatFilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*.dat").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // The pattern also matches on short 8.3 names ("x.data" is "X~1.DAT"): the long name decides.
    size_t n = wcslen(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n >= 4 && _wcsicmp(found.cFileName + n - 4, L".dat") == 0)
      names.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
  return names;
}

static void SetText(char* out, size_t size, const std::wstring& text) {
  SafeText t;
  BeginText(&t, out, size);
  PutWide(&t, text.c_str(), text.size());
}

void ReadDatFolder(const char* folder, RedumpLookup* lookup) {
  std::wstring prefix = AnsiToWide(folder);
  if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
  for (const std::wstring& name : DatFilesIn(prefix)) {
    lookup->datsFound++;
    char why[sizeof lookup->why];
    if (ReadDatFile((prefix + name).c_str(), lookup, why, sizeof why) < 0 && !lookup->failedDat[0]) {
      SetText(lookup->failedDat, sizeof lookup->failedDat, name);  // the first failure is the one told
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

void FormatVerdictLine(const DatResult& result, char* out, size_t size) {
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
      PutUtf8(&text, "Redump: no DAT found (File > Get Redump DATs\xE2\x80\xA6 fetches them)");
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
