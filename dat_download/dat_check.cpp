// The header and game count of a DAT. Its checksums are the Redump check's business; here only
// whether the file is a whole DAT and for which system.
#include "dat_check.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "platform/dat_xml.h"

static int Fail(char* why, size_t whySize, const char* text) {
  snprintf(why, whySize, "%s", text);
  return 0;
}

static int NotWellFormed(const DatXml* xml, char* why, size_t whySize) {
  snprintf(why, whySize, "the DAT is not well-formed XML (line %u)", DatXmlLine(xml));
  return 0;
}

// Appends UTF-8 `text` to `out`, cut at its size before a character, never inside one.
static void AppendText(const char* text, char* out, size_t size) {
  size_t used = strlen(out);
  for (size_t i = 0; text[i] && used + 1 < size; i++) {
    // The first byte of a character opens it only when the whole character fits.
    if (((unsigned char)text[i] & 0xC0) != 0x80) {
      size_t n = 1;
      while (((unsigned char)text[i + n] & 0xC0) == 0x80) n++;
      if (used + n + 1 > size) break;
    }
    out[used++] = text[i];
  }
  out[used] = '\0';
}

static int Scan(DatXml* xml, bool wholeFile, DatSummary* out, char* why, size_t whySize) {
  bool inHeader = false, headerDone = false;
  char* capture = nullptr;  // the field whose text is being read
  size_t captureSize = 0;
  char version[sizeof out->date] = "";
  DatXmlNode type;
  DatXmlStep step;
  while ((step = NextDatXmlNode(xml, &type)) == DAT_XML_NODE) {
    const int depth = DatXmlDepth(xml);
    if (type == DAT_XML_TEXT && capture) {
      AppendText(DatXmlText(xml), capture, captureSize);
    } else if (type == DAT_XML_END_ELEMENT) {
      capture = nullptr;
      if (depth == 1 && inHeader) {
        inHeader = false;
        headerDone = true;
        if (!wholeFile) break;
      }
    } else if (type == DAT_XML_ELEMENT) {
      const char* name = DatXmlName(xml);
      const bool empty = DatXmlIsEmpty(xml);
      if (depth == 0) {
        if (strcmp(name, "datafile") != 0) return Fail(why, whySize, "the file is not a DAT (no <datafile>)");
      } else if (depth == 1 && strcmp(name, "header") == 0) {
        inHeader = !empty;
      } else if (depth == 1 && strcmp(name, "game") == 0) {
        out->games++;
      } else if (depth == 2 && inHeader && !empty) {
        if (strcmp(name, "name") == 0) capture = out->system, captureSize = sizeof out->system;
        if (strcmp(name, "date") == 0) capture = out->date, captureSize = sizeof out->date;
        if (strcmp(name, "version") == 0) capture = version, captureSize = sizeof version;
      }
    }
  }
  // Read for its header only, the file needs to be whole only up to there.
  if (step == DAT_XML_BROKEN || !DatXmlSawRoot(xml)) return NotWellFormed(xml, why, whySize);
  if (!headerDone || !out->system[0]) return Fail(why, whySize, "the DAT's header names no system");
  if (!out->date[0]) memcpy(out->date, version, sizeof version);
  return 1;
}

int ReadDatSummary(const char* path, bool wholeFile, DatSummary* out, char* why, size_t whySize) {
  memset(out, 0, sizeof *out);
  if (whySize > 0) why[0] = '\0';
  const char* problem = nullptr;
  DatXml* xml = OpenDatXml(path, &problem);
  if (!xml) {
    snprintf(why, whySize, strncmp(problem, "cannot", 6) == 0 ? "the DAT %s" : "%s", problem);
    return 0;
  }
  int ok = Scan(xml, wholeFile, out, why, whySize);
  CloseDatXml(xml);
  return ok;
}
