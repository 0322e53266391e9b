// What the worker checks of the disc while it arrives: block 0 names the disc and its console, a
// Wii disc's partition table tells its layer count. A disc of another kind than the chosen method
// would give a useless image after minutes or hours, so the worker ends the extraction as soon as
// that shows. Worker thread.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "../verify/disc_header.h"
#include "../verify/wii_layers.h"
#include "protocol.h"

// The log's warnings for a block 0 with neither console's header, and for a Wii disc whose
// partition table makes no sense.
extern const char kUnknownDiscLine[];
extern const char kUnknownLayersLine[];

struct DiscCheck {
  const ExtractMethod* method;
  DiscIdentity identity;
  LayerProbe layers;
  bool layersPending;  // a Wii method was chosen and the layer count is not known yet
  int rightMethod;     // once CheckBlock refused the disc: the index in kExtractMethods to offer
};

void StartDiscCheck(DiscCheck* check, const ExtractMethod& method);
// Looks at the accepted block `index`. Its lines go into the log at *ownLines, the count of the
// extraction's own lines at the top of the log, which grows by each. Returns 0 when the disc is not
// what was chosen, with check->rightMethod set and, in `refusal`, the question whether to extract
// the disc with that method instead.
int CheckBlock(HWND dialog, DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize);
