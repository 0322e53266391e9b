// The header and game count of a DAT. Its checksums are the Redump check's business; here only
// whether the file is a whole DAT and for which system.
#include "dat_check.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "../verify/ansi_path.h"
#include "../verify/xml_reader.h"

static int Fail(char* why, size_t whySize, const char* text) {
  snprintf(why, whySize, "%s", text);
  return 0;
}

static int NotWellFormed(IXmlReader* reader, char* why, size_t whySize) {
  UINT line = 0;
  reader->GetLineNumber(&line);
  snprintf(why, whySize, "the DAT is not well-formed XML (line %u)", line > 0 ? line : 1);
  return 0;
}

// Appends the text node's value to `out` (UTF-8), cut at its size.
static void AppendText(IXmlReader* reader, char* out, size_t size) {
  const wchar_t* value = nullptr;
  if (FAILED(reader->GetValue(&value, NULL)) || !value) return;
  size_t used = strlen(out);
  if (used + 1 >= size) return;
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, out + used, (int)(size - used), NULL, NULL);
  if (n == 0) out[size - 1] = '\0';  // did not fit: keep what came before
}

static int Scan(IXmlReader* reader, uint64_t fileBytes, bool wholeFile, DatSummary* out, char* why, size_t whySize) {
  bool inHeader = false, headerDone = false;
  char* capture = nullptr;  // the field whose text is being read
  size_t captureSize = 0;
  char version[sizeof out->date] = "";
  DatWalk walk{reader, fileBytes};
  const int& depth = walk.depth;
  XmlNodeType type;
  HRESULT hr;
  while ((hr = NextDatNode(&walk, &type)) == S_OK) {
    if (type == XmlNodeType_Text && capture) {
      AppendText(reader, capture, captureSize);
    } else if (type == XmlNodeType_EndElement) {
      capture = nullptr;
      if (depth == 1 && inHeader) {
        inHeader = false;
        headerDone = true;
        if (!wholeFile) break;
      }
    } else if (type == XmlNodeType_Element) {
      const wchar_t* name = nullptr;
      if (FAILED(hr = reader->GetLocalName(&name, NULL))) break;
      const bool empty = !walk.opens;
      if (depth == 0) {
        if (wcscmp(name, L"datafile") != 0) return Fail(why, whySize, "the file is not a DAT (no <datafile>)");
      } else if (depth == 1 && wcscmp(name, L"header") == 0) {
        inHeader = !empty;
      } else if (depth == 1 && wcscmp(name, L"game") == 0) {
        out->games++;
      } else if (depth == 2 && inHeader && !empty) {
        if (wcscmp(name, L"name") == 0) capture = out->system, captureSize = sizeof out->system;
        if (wcscmp(name, L"date") == 0) capture = out->date, captureSize = sizeof out->date;
        if (wcscmp(name, L"version") == 0) capture = version, captureSize = sizeof version;
      }
    }
  }
  // Read for its header only, the file needs to be whole only up to there.
  if (FAILED(hr) || !walk.sawRoot || (wholeFile && !DatWalkWhole(walk, hr))) return NotWellFormed(reader, why, whySize);
  if (!headerDone || !out->system[0]) return Fail(why, whySize, "the DAT's header names no system");
  if (!out->date[0]) memcpy(out->date, version, sizeof version);
  return 1;
}

int ReadDatSummary(const char* path, bool wholeFile, DatSummary* out, char* why, size_t whySize) {
  memset(out, 0, sizeof *out);
  if (whySize > 0) why[0] = '\0';
  const std::wstring widePath = AnsiToWide(path);
  if (widePath.empty()) return Fail(why, whySize, "the DAT cannot be opened");
  uint64_t bytes = 0;
  const char* problem = nullptr;
  IXmlReader* reader = OpenDatFile(widePath.c_str(), &bytes, &problem);
  if (!reader) {
    snprintf(why, whySize, strncmp(problem, "cannot", 6) == 0 ? "the DAT %s" : "%s", problem);
    return 0;
  }
  int ok = Scan(reader, bytes, wholeFile, out, why, whySize);
  reader->Release();
  return ok;
}
