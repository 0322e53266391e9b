// A pull reader over a Logiqx DAT file (Windows: XmlLite; Linux: libxml2), set up with the same
// defences on both: a DTD's declaration is accepted, but no entity of a DTD is expanded, nothing
// outside the file is ever fetched (no external entity, no network), and a file cut short is told
// apart from a whole one. Names, attributes and text come as UTF-8. Any thread; one reader
// belongs to one thread.
#pragma once
#include <stdint.h>

struct DatXml;

enum DatXmlStep {
  DAT_XML_NODE,       // a node was read
  DAT_XML_END,        // the file ended, whole: its root element closed
  DAT_XML_BROKEN,     // not well-formed, or cut short (XmlLineNumber says where)
};

enum DatXmlNode { DAT_XML_ELEMENT, DAT_XML_END_ELEMENT, DAT_XML_TEXT, DAT_XML_OTHER };

// A reader over the file at `path`. Null when that fails, with `why` set: "cannot be opened",
// "cannot be read", or why the system has no XML reader.
DatXml* OpenDatXml(const char* path, const char** why);
void CloseDatXml(DatXml* xml);  // null is fine

// The next node. DAT_XML_TEXT covers text and CDATA.
DatXmlStep NextDatXmlNode(DatXml* xml, DatXmlNode* type);
// Elements open around the current node: 0 for the root element, 1 for its children…; an end tag
// has the depth of its start tag.
int DatXmlDepth(const DatXml* xml);
// The current element has no content (<rom … />): no end tag follows it.
bool DatXmlIsEmpty(const DatXml* xml);
// The current element's local name; the current text node's text. Valid until the next node.
const char* DatXmlName(DatXml* xml);
const char* DatXmlText(DatXml* xml);
// The current element's attribute `name`, or null. Valid until the next call on the reader.
const char* DatXmlAttribute(DatXml* xml, const char* name);
// The line the reader stands at (from 1), for "not well-formed XML at line N".
unsigned DatXmlLine(const DatXml* xml);
// Whether the root element has been seen: a file read only for its header needs no more.
bool DatXmlSawRoot(const DatXml* xml);
