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

// One pass over a DAT's nodes that keeps count of the elements open around the reader, and tells
// a file cut short from a whole one: Wine's XmlLite, given a file cut short, may return the same
// node again and again, or close the elements left open with end tags placed where their start
// tags were, and need not report an error.
struct DatWalk {
  IXmlReader* reader;
  uint64_t fileBytes;
  uint64_t nodes = 0;
  int depth = 0;        // elements open around the current node; an end tag counts as closed
  bool sawRoot = false;
  bool opens = false;   // the current node is an element with content: depth grows at the next node
  UINT rootLine = 0, rootColumn = 0;
};

// The next node into `type`: S_OK, S_FALSE at the end of the file, MX_E_INPUTEND for a file cut
// short, or the reader's error. For an element, `depth` is still that of its parent, and whether it
// is empty has been asked already (the caller may move to its attributes).
HRESULT NextDatNode(DatWalk* walk, XmlNodeType* type);
// After the last node: whether the walk read a whole XML file, its root element closed.
bool DatWalkWhole(const DatWalk& walk, HRESULT last);
