// XmlLite, bound once per process; the DLL stays loaded.
#include "xml_reader.h"

#include <shlwapi.h>
#include <string.h>

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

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

IXmlReader* NewDatReader() {
  static const CreateXmlReaderFn create = BindXmlLite();
  IXmlReader* reader = nullptr;
  if (!create || FAILED(create(__uuidof(IXmlReader), (void**)&reader, NULL))) return nullptr;
  // Redump's DATs declare the Logiqx DTD by URL. Prohibit, the default, would refuse them; Parse
  // accepts the declaration, and without a resolver nothing outside the DAT is ever fetched.
  if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse)) ||
      FAILED(reader->SetProperty(XmlReaderProperty_XmlResolver, 0))) {
    reader->Release();
    return nullptr;
  }
  return reader;
}

IXmlReader* OpenDatFile(const wchar_t* path, uint64_t* bytes, const char** why) {
  IStream* stream = nullptr;
  if (FAILED(SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE, NULL,
                                    &stream))) {
    *why = "cannot be opened";
    return nullptr;
  }
  IXmlReader* reader = NewDatReader();
  STATSTG file = {};
  if (!reader) {
    *why = "the system's XML reader (XmlLite) is not available";
  } else if (FAILED(stream->Stat(&file, STATFLAG_NONAME)) || FAILED(reader->SetInput(stream))) {
    *why = "cannot be read";
    reader->Release();
    reader = nullptr;
  }
  *bytes = file.cbSize.QuadPart;
  stream->Release();  // the reader holds it while it needs it
  return reader;
}

static bool IsAt(IXmlReader* reader, UINT line, UINT column) {
  UINT nodeLine = 0, nodeColumn = 0;
  return SUCCEEDED(reader->GetLineNumber(&nodeLine)) && SUCCEEDED(reader->GetLinePosition(&nodeColumn)) &&
         nodeLine == line && nodeColumn == column;
}

HRESULT NextDatNode(DatWalk* walk, XmlNodeType* type) {
  if (walk->opens) walk->depth++;
  walk->opens = false;
  HRESULT hr = walk->reader->Read(type);
  if (hr != S_OK) return hr;
  // Every node stands on at least one byte of the file: more nodes than bytes means the input ended.
  if (++walk->nodes > walk->fileBytes) return MX_E_INPUTEND;
  if (*type == XmlNodeType_EndElement) {
    // A real end tag of the root is never where its start tag was.
    if (--walk->depth == 0 && IsAt(walk->reader, walk->rootLine, walk->rootColumn)) return MX_E_INPUTEND;
  } else if (*type == XmlNodeType_Element) {
    walk->opens = !walk->reader->IsEmptyElement();
    if (walk->depth == 0) {
      walk->sawRoot = true;
      walk->reader->GetLineNumber(&walk->rootLine);
      walk->reader->GetLinePosition(&walk->rootColumn);
    }
  }
  return S_OK;
}

// A file cut short may also end without an error from the reader, with elements left open or
// before any element; XML without a root element is no XML.
bool DatWalkWhole(const DatWalk& walk, HRESULT last) {
  return SUCCEEDED(last) && walk.sawRoot && walk.depth == 0 && !walk.opens;
}
