// DAT files through XmlLite. mingw-w64 has no import library for XmlLite, so it is bound at run
// time, by full path from the system folder only, once per process (the DLL stays loaded). COM
// need not be initialised: XmlLite's reader is a plain object. Redump's DATs declare the Logiqx
// DTD by URL: DtdProcessing_Parse accepts the declaration, and without a resolver nothing outside
// the DAT is ever fetched.
//
// Wine's XmlLite, given a file cut short, may return the same node again and again, or close the
// elements left open with end tags placed where their start tags were, and need not report an
// error; so the reader keeps count of the nodes and of the elements open, and tells such a file
// from a whole one itself.
#include "platform/dat_xml.h"

#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>
#include <string.h>
#include <xmllite.h>

#include <string>

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

struct DatXml {
  IXmlReader* reader;
  uint64_t fileBytes;
  uint64_t nodes = 0;
  int depth = 0;        // elements open around the current node; an end tag counts as closed
  bool sawRoot = false;
  bool empty = false;   // the current node is an element without content
  bool opens = false;   // the current node is an element with content: depth grows at the next node
  bool broken = false;
  UINT rootLine = 0, rootColumn = 0;
  std::string name, text, attribute;  // UTF-8
};

static CreateXmlReaderFn BindXmlLite() {
  static const char kName[] = "\\xmllite.dll";
  char path[MAX_PATH];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n + sizeof kName > sizeof path) return nullptr;
  memcpy(path + n, kName, sizeof kName);
  HMODULE dll = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) return nullptr;
  return reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateXmlReader")));
}

// A new reader, or null when the system has no XmlLite.
static IXmlReader* NewReader() {
  static const CreateXmlReaderFn create = BindXmlLite();
  IXmlReader* reader = nullptr;
  if (!create || FAILED(create(__uuidof(IXmlReader), (void**)&reader, NULL))) return nullptr;
  if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse)) ||
      FAILED(reader->SetProperty(XmlReaderProperty_XmlResolver, 0))) {
    reader->Release();
    return nullptr;
  }
  return reader;
}

// `count` UTF-16 units as UTF-8 into `out`.
static void ToUtf8(const wchar_t* text, UINT count, std::string* out) {
  out->clear();
  if (!text || count == 0) return;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)count, NULL, 0, NULL, NULL);
  if (n <= 0) return;
  out->resize((size_t)n);
  WideCharToMultiByte(CP_UTF8, 0, text, (int)count, &(*out)[0], n, NULL, NULL);
}

// A path of the program or a name (the ANSI code page) in UTF-16; "" when it is no text of that
// code page.
static std::wstring WidePath(const char* path) {
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, NULL, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide((size_t)n, L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, &wide[0], n);
  wide.resize((size_t)n - 1);
  return wide;
}

DatXml* OpenDatXml(const char* path, const char** why) {
  const std::wstring widePath = WidePath(path);
  IStream* stream = nullptr;
  if (widePath.empty() || FAILED(SHCreateStreamOnFileEx(widePath.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                                        FILE_ATTRIBUTE_NORMAL, FALSE, NULL, &stream))) {
    *why = "cannot be opened";
    return nullptr;
  }
  IXmlReader* reader = NewReader();
  STATSTG file = {};
  if (!reader) {
    *why = "the system's XML reader (XmlLite) is not available";
  } else if (FAILED(stream->Stat(&file, STATFLAG_NONAME)) || FAILED(reader->SetInput(stream))) {
    *why = "cannot be read";
    reader->Release();
    reader = nullptr;
  }
  stream->Release();  // the reader holds it while it needs it
  if (!reader) return nullptr;
  DatXml* xml = new DatXml;
  xml->reader = reader;
  xml->fileBytes = file.cbSize.QuadPart;
  return xml;
}

void CloseDatXml(DatXml* xml) {
  if (!xml) return;
  xml->reader->Release();
  delete xml;
}

static bool IsAt(IXmlReader* reader, UINT line, UINT column) {
  UINT nodeLine = 0, nodeColumn = 0;
  return SUCCEEDED(reader->GetLineNumber(&nodeLine)) && SUCCEEDED(reader->GetLinePosition(&nodeColumn)) &&
         nodeLine == line && nodeColumn == column;
}

static DatXmlStep Broken(DatXml* xml) {
  xml->broken = true;
  return DAT_XML_BROKEN;
}

DatXmlStep NextDatXmlNode(DatXml* xml, DatXmlNode* type) {
  if (xml->broken) return DAT_XML_BROKEN;
  if (xml->opens) xml->depth++;
  xml->opens = xml->empty = false;
  XmlNodeType node;
  const HRESULT hr = xml->reader->Read(&node);
  // A file cut short may also end without an error from the reader, with elements left open or
  // before any element; XML without a root element is no XML.
  if (hr == S_FALSE) return xml->sawRoot && xml->depth == 0 ? DAT_XML_END : Broken(xml);
  if (hr != S_OK) return Broken(xml);
  // Every node stands on at least one byte of the file: more nodes than bytes means the input ended.
  if (++xml->nodes > xml->fileBytes) return Broken(xml);
  const wchar_t* value = nullptr;
  UINT length = 0;
  switch (node) {
    case XmlNodeType_EndElement:
      *type = DAT_XML_END_ELEMENT;
      // A real end tag of the root is never where its start tag was.
      if (--xml->depth == 0 && IsAt(xml->reader, xml->rootLine, xml->rootColumn)) return Broken(xml);
      break;
    case XmlNodeType_Element:
      *type = DAT_XML_ELEMENT;
      // Asked here, before any move to an attribute.
      xml->empty = xml->reader->IsEmptyElement();
      xml->opens = !xml->empty;
      if (FAILED(xml->reader->GetLocalName(&value, &length))) return Broken(xml);
      ToUtf8(value, length, &xml->name);
      if (xml->depth == 0) {
        xml->sawRoot = true;
        xml->reader->GetLineNumber(&xml->rootLine);
        xml->reader->GetLinePosition(&xml->rootColumn);
      }
      break;
    case XmlNodeType_Text:
    case XmlNodeType_CDATA:
      *type = DAT_XML_TEXT;
      if (FAILED(xml->reader->GetValue(&value, &length))) return Broken(xml);
      ToUtf8(value, length, &xml->text);
      break;
    default:
      *type = DAT_XML_OTHER;
      break;
  }
  return DAT_XML_NODE;
}

int DatXmlDepth(const DatXml* xml) { return xml->depth; }

bool DatXmlIsEmpty(const DatXml* xml) { return xml->empty; }

const char* DatXmlName(DatXml* xml) { return xml->name.c_str(); }

const char* DatXmlText(DatXml* xml) { return xml->text.c_str(); }

const char* DatXmlAttribute(DatXml* xml, const char* name) {
  const std::wstring wideName = WidePath(name);
  const wchar_t* value = nullptr;
  UINT length = 0;
  const bool found = xml->reader->MoveToAttributeByName(wideName.c_str(), NULL) == S_OK &&
                     SUCCEEDED(xml->reader->GetValue(&value, &length));
  if (found) ToUtf8(value, length, &xml->attribute);
  xml->reader->MoveToElement();
  return found ? xml->attribute.c_str() : nullptr;
}

unsigned DatXmlLine(const DatXml* xml) {
  UINT line = 0;
  xml->reader->GetLineNumber(&line);
  return line > 0 ? line : 1;
}

bool DatXmlSawRoot(const DatXml* xml) { return xml->sawRoot; }
