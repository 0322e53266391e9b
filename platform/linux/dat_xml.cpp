// DAT files through libxml2's pull reader (xmlTextReader). The DTD a DAT declares is read as far as
// its own text goes and no further: its entities are never expanded (no XML_PARSE_NOENT, so a
// reference stays "&name;", as the file writes it), nothing outside the file is loaded (no
// DTDLOAD, DTDATTR or DTDVALID; XML_PARSE_NONET; and an external entity loader that loads
// nothing), and libxml2's limits on huge input stay on (no XML_PARSE_HUGE). The file is opened here
// and fed to the reader as plain bytes, so libxml2 never opens a path itself (nor unpacks a
// compressed one). Errors go to the reader's handler, which keeps the first one's line, not to
// stderr.
#include "platform/dat_xml.h"

#include <errno.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

struct DatXml {
  xmlTextReaderPtr reader = nullptr;
  int fd = -1;
  bool sawRoot = false;
  bool rootClosed = false;  // the root element's end tag was read (or the root was empty)
  bool broken = false;
  unsigned errorLine = 0;  // the first error's line, 0 while there is none
  // Lines of the bytes fed to the reader: where the file ends, libxml2's error stands after the
  // whitespace that ends it, while the file broke off on its last line with content.
  unsigned linesRead = 1, lastContentLine = 1;
  bool afterCr = false;
  std::string text, attribute;
};

// Never called for a DAT: without NOENT and DTDLOAD libxml2 asks for no external entity. Should
// some path of it ask anyway, it gets nothing.
static xmlParserInputPtr LoadNothing(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

static void SetUpLibxml2() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(LoadNothing);
  });
}

// Counts lines as XML does: CR LF, CR alone and LF alone each end one.
static void CountLines(DatXml* xml, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const char c = bytes[i];
    if (c == '\r' || (c == '\n' && !xml->afterCr))
      xml->linesRead++;
    else if (c != '\n' && c != ' ' && c != '\t' && c != '\0')
      xml->lastContentLine = xml->linesRead;
    xml->afterCr = c == '\r';
  }
}

static int ReadFile(void* context, char* buffer, int length) {
  DatXml* xml = static_cast<DatXml*>(context);
  for (;;) {
    const ssize_t n = read(xml->fd, buffer, (size_t)length);
    if (n >= 0) {
      CountLines(xml, buffer, (size_t)n);
      return (int)n;
    }
    if (errno != EINTR) return -1;
  }
}

// Only a fatal error breaks the file, not one libxml2 goes on after (a reference to an entity that
// only the external DTD, never read, might declare).
static void KeepFirstError(void* context, xmlErrorPtr error) {
  DatXml* xml = static_cast<DatXml*>(context);
  if (!error || error->level != XML_ERR_FATAL) return;
  xml->broken = true;
  if (xml->errorLine > 0) return;
  // An error in an entity's text (no file) is told at the reference, where the DAT's parser stands.
  const int line = error->file ? error->line : xmlTextReaderGetParserLineNumber(xml->reader);
  xml->errorLine = line > 0 ? (unsigned)line : 1;
}

DatXml* OpenDatXml(const char* path, const char** why) {
  SetUpLibxml2();
  DatXml* xml = new DatXml;
  xml->fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat file;
  if (xml->fd < 0 || fstat(xml->fd, &file) != 0 || S_ISDIR(file.st_mode)) {  // a folder opens, but is no file
    *why = "cannot be opened";
    CloseDatXml(xml);
    return nullptr;
  }
  // The reader closes nothing: the file is CloseDatXml's.
  xml->reader = xmlReaderForIO(ReadFile, nullptr, xml, path, nullptr, XML_PARSE_NONET);
  if (!xml->reader) {
    *why = "cannot be read";
    CloseDatXml(xml);
    return nullptr;
  }
  xmlTextReaderSetStructuredErrorHandler(xml->reader, KeepFirstError, xml);
  return xml;
}

void CloseDatXml(DatXml* xml) {
  if (!xml) return;
  if (xml->reader) xmlFreeTextReader(xml->reader);
  if (xml->fd >= 0) close(xml->fd);
  delete xml;
}

static DatXmlNode TypeOf(int type) {
  switch (type) {
    case XML_READER_TYPE_ELEMENT:
      return DAT_XML_ELEMENT;
    case XML_READER_TYPE_END_ELEMENT:
      return DAT_XML_END_ELEMENT;
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_ENTITY_REFERENCE:  // stands for itself, "&name;"
      return DAT_XML_TEXT;
    default:  // whitespace between elements, comments, the DOCTYPE…
      return DAT_XML_OTHER;
  }
}

DatXmlStep NextDatXmlNode(DatXml* xml, DatXmlNode* type) {
  if (xml->broken) return DAT_XML_BROKEN;
  const int read = xmlTextReaderRead(xml->reader);
  if (read < 0 || xml->broken) {
    xml->broken = true;
    return DAT_XML_BROKEN;
  }
  // libxml2 reports a file cut short as an error; a file must also have had a root element and
  // closed it to be whole.
  if (read == 0) return xml->sawRoot && xml->rootClosed ? DAT_XML_END : DAT_XML_BROKEN;
  const int readerType = xmlTextReaderNodeType(xml->reader);
  *type = TypeOf(readerType);
  if (xmlTextReaderDepth(xml->reader) == 0) {
    if (*type == DAT_XML_ELEMENT) {
      xml->sawRoot = true;
      xml->rootClosed = xmlTextReaderIsEmptyElement(xml->reader) == 1;
    } else if (*type == DAT_XML_END_ELEMENT) {
      xml->rootClosed = true;
    }
  }
  if (readerType == XML_READER_TYPE_ENTITY_REFERENCE) {
    const xmlChar* name = xmlTextReaderConstName(xml->reader);
    xml->text = std::string("&") + (name ? (const char*)name : "") + ";";
  } else if (*type == DAT_XML_TEXT) {
    const xmlChar* value = xmlTextReaderConstValue(xml->reader);
    xml->text = value ? (const char*)value : "";
  }
  return DAT_XML_NODE;
}

int DatXmlDepth(const DatXml* xml) { return xmlTextReaderDepth(xml->reader); }

bool DatXmlIsEmpty(const DatXml* xml) { return xmlTextReaderIsEmptyElement(xml->reader) == 1; }

const char* DatXmlName(DatXml* xml) {
  const xmlChar* name = xmlTextReaderConstLocalName(xml->reader);
  return name ? (const char*)name : "";
}

const char* DatXmlText(DatXml* xml) { return xml->text.c_str(); }

// The attribute's value piece by piece, as its nodes: text as it is, a reference to an entity of
// the DTD as "&name;". xmlTextReaderGetAttribute would expand those references, however deep.
const char* DatXmlAttribute(DatXml* xml, const char* name) {
  if (xmlTextReaderMoveToAttribute(xml->reader, (const xmlChar*)name) != 1) return nullptr;
  xml->attribute.clear();
  while (xmlTextReaderReadAttributeValue(xml->reader) == 1) {
    const int type = xmlTextReaderNodeType(xml->reader);
    if (type == XML_READER_TYPE_ENTITY_REFERENCE) {
      const xmlChar* entity = xmlTextReaderConstName(xml->reader);
      xml->attribute += std::string("&") + (entity ? (const char*)entity : "") + ";";
    } else if (type == XML_READER_TYPE_TEXT) {
      const xmlChar* value = xmlTextReaderConstValue(xml->reader);
      if (value) xml->attribute += (const char*)value;
    }
  }
  xmlTextReaderMoveToElement(xml->reader);
  return xml->attribute.c_str();
}

unsigned DatXmlLine(const DatXml* xml) {
  if (xml->errorLine > 0) return xml->errorLine < xml->lastContentLine ? xml->errorLine : xml->lastContentLine;
  const int line = xmlTextReaderGetParserLineNumber(xml->reader);
  return line > 0 ? (unsigned)line : 1;
}

bool DatXmlSawRoot(const DatXml* xml) { return xml->sawRoot; }
