// Windows' XmlLite, set up for Logiqx DATs. mingw-w64 has no import library for XmlLite, so it is
// bound at run time, by full path from the system folder only. Any thread (COM need not be
// initialised: XmlLite's reader is a plain object).
#pragma once
#include <windows.h>

#include <xmllite.h>

#include <stdint.h>

// A new reader, or null when the system has no XmlLite. The caller releases it.
IXmlReader* NewDatReader();

// A reader over the file at `path`, whose size it gives in `bytes`; the caller releases it. Null
// when that fails, with `why` set: "cannot be opened", "cannot be read", or XmlLite is missing.
IXmlReader* OpenDatFile(const wchar_t* path, uint64_t* bytes, const char** why);
