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
