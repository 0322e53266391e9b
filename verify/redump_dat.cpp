// The Redump check: looks for the finished image in Logiqx XML DATs, read with Windows' XmlLite.
// The worker runs it once an extraction has finished.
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

// What a rom must say to be this dump.
struct Wanted {
  uint64_t size;
  ChecksumTexts hex;
};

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

// `hex` is lower case; the DAT's digits may be either.
static bool HexEquals(const wchar_t* value, const char* hex) {
  size_t i = 0;
  for (; hex[i]; i++) {
    wchar_t c = value[i] >= L'A' && value[i] <= L'F' ? (wchar_t)(value[i] - L'A' + L'a') : value[i];
    if (c != (wchar_t)hex[i]) return false;  // the value's end fails here too
  }
  return value[i] == L'\0';
}

// The current element's attribute `name`, or null. Valid until the reader moves on.
static const wchar_t* Attribute(IXmlReader* reader, const wchar_t* name) {
  const wchar_t* value = nullptr;
  if (reader->MoveToAttributeByName(name, NULL) != S_OK || FAILED(reader->GetValue(&value, NULL))) return nullptr;
  return value;
}

// Size and SHA-1 must be there and equal; CRC32 and MD5, when listed, must agree as well.
static bool RomMatches(IXmlReader* reader, const Wanted& wanted) {
  uint64_t size;
  const wchar_t* value = Attribute(reader, L"size");
  if (!value || !ParseSize(value, &size) || size != wanted.size) return false;
  value = Attribute(reader, L"sha1");
  if (!value || !HexEquals(value, wanted.hex.sha1)) return false;
  value = Attribute(reader, L"crc");
  if (value && !HexEquals(value, wanted.hex.crc32)) return false;
  value = Attribute(reader, L"md5");
  return !value || HexEquals(value, wanted.hex.md5);
}

static int Unreadable(char* why, size_t whySize, const char* text) {
  if (whySize > 0) snprintf(why, whySize, "%s", text);
  return -1;
}

static bool IsAt(IXmlReader* reader, UINT line, UINT column) {
  UINT nodeLine = 0, nodeColumn = 0;
  return SUCCEEDED(reader->GetLineNumber(&nodeLine)) && SUCCEEDED(reader->GetLinePosition(&nodeColumn)) &&
         nodeLine == line && nodeColumn == column;
}

// One pass over a DAT of `fileBytes` bytes: datafile > game > rom.
static int Scan(IXmlReader* reader, uint64_t fileBytes, const Wanted& wanted, char* gameName, size_t gameNameSize,
                char* why, size_t whySize) {
  char game[256] = "";
  int depth = 0;  // open elements around the reader
  bool inGame = false, sawRoot = false;
  uint64_t nodes = 0;
  UINT rootLine = 0, rootColumn = 0;  // where <datafile> begins
  XmlNodeType type;
  HRESULT hr;
  while ((hr = reader->Read(&type)) == S_OK) {
    // Wine's XmlLite, given a file cut short, may return the same node again and again. Every
    // node stands on at least one byte of the file: more nodes than bytes means the input ended.
    if (++nodes > fileBytes) {
      hr = MX_E_INPUTEND;
      break;
    }
    if (type == XmlNodeType_EndElement) {
      // Wine's XmlLite also closes the elements a file cut short left open, placing each end
      // where its start tag was; a real end tag of the root is never there.
      if (--depth == 0 && IsAt(reader, rootLine, rootColumn)) {
        hr = MX_E_INPUTEND;
        break;
      }
      if (depth == 1) inGame = false;
      continue;
    }
    if (type != XmlNodeType_Element) continue;
    const wchar_t* name = nullptr;
    if (FAILED(hr = reader->GetLocalName(&name, NULL))) break;
    const bool empty = reader->IsEmptyElement();  // asked before the reader moves to an attribute
    if (depth == 0) {
      if (wcscmp(name, L"datafile") != 0) return Unreadable(why, whySize, "not a DAT: no <datafile> element");
      sawRoot = true;
      reader->GetLineNumber(&rootLine);
      reader->GetLinePosition(&rootColumn);
    } else if (depth == 1 && !empty && wcscmp(name, L"game") == 0) {
      inGame = true;
      const wchar_t* value = Attribute(reader, L"name");
      SafeText text;
      BeginText(&text, game, sizeof game);
      if (value) PutWide(&text, value, wcslen(value));
    } else if (depth == 2 && inGame && wcscmp(name, L"rom") == 0 && RomMatches(reader, wanted)) {
      SafeText text;
      BeginText(&text, gameName, gameNameSize);
      PutUtf8(&text, game);
      return 1;
    }
    if (!empty) depth++;
  }
  // A file cut short may end without an error from the reader, with elements left open or
  // before any element (Wine's XmlLite does both); XML without a root element is no XML.
  if (FAILED(hr) || !sawRoot || depth > 0) {
    UINT line = 0;
    reader->GetLineNumber(&line);
    char text[64];
    snprintf(text, sizeof text, "not well-formed XML at line %u", line > 0 ? line : 1);
    return Unreadable(why, whySize, text);
  }
  return 0;
}

static int FindInDatFile(const wchar_t* path, const Wanted& wanted, char* gameName, size_t gameNameSize, char* why,
                         size_t whySize) {
  if (gameNameSize > 0) gameName[0] = '\0';
  if (whySize > 0) why[0] = '\0';
  uint64_t bytes = 0;
  const char* problem = nullptr;
  IXmlReader* reader = OpenDatFile(path, &bytes, &problem);
  if (!reader) return Unreadable(why, whySize, problem);
  int found = Scan(reader, bytes, wanted, gameName, gameNameSize, why, whySize);
  reader->Release();
  return found;
}

static Wanted WantedDump(uint64_t size, const DiscChecksums& sums) {
  Wanted wanted;
  wanted.size = size;
  FormatChecksums(sums, &wanted.hex);
  return wanted;
}

int FindInDat(const char* path, uint64_t size, const DiscChecksums& sums, char* gameName, size_t gameNameSize,
              char* why, size_t whySize) {
  return FindInDatFile(AnsiToWide(path).c_str(), WantedDump(size, sums), gameName, gameNameSize, why, whySize);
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

void CheckRedump(const char* folder, uint64_t size, const DiscChecksums& sums, DatResult* out) {
  memset(out, 0, sizeof *out);
  std::wstring prefix = AnsiToWide(folder);
  if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
  const std::vector<std::wstring> names = DatFilesIn(prefix);
  if (names.empty()) {
    out->verdict = DAT_NONE_FOUND;
    return;
  }
  const Wanted wanted = WantedDump(size, sums);
  out->verdict = DAT_NOT_LISTED;
  for (const std::wstring& name : names) {
    char why[sizeof out->why];
    int found = FindInDatFile((prefix + name).c_str(), wanted, out->gameName, sizeof out->gameName, why, sizeof why);
    if (found > 0) {
      out->verdict = DAT_VERIFIED;
      SetText(out->datFile, sizeof out->datFile, name);
      out->why[0] = '\0';
      return;
    }
    if (found < 0 && out->verdict != DAT_UNREADABLE) {  // the first failure is the one told
      out->verdict = DAT_UNREADABLE;
      SetText(out->datFile, sizeof out->datFile, name);
      memcpy(out->why, why, sizeof why);
    }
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
    case DAT_NOT_LISTED:
      PutUtf8(&text, "Redump: not in the DAT (no known good dump matches)");
      break;
    case DAT_NONE_FOUND:
      PutUtf8(&text, "Redump: no DAT found beside the program");
      break;
    case DAT_UNREADABLE:
      PutUtf8(&text, "Redump: cannot read ");
      PutUtf8(&text, result.datFile);
      PutUtf8(&text, ": ");
      PutUtf8(&text, result.why);
      break;
  }
}
