// What the worker checks of the disc while it arrives: block 0 names the disc and its console, and
// the Redump DATs, looked up right then, the image size it must have; for a disc no DAT lists, a
// Wii disc's partition table tells its layer count. A disc of another kind than the chosen method
// would give a useless image after minutes or hours, so the worker ends the extraction as soon as
// that shows. Worker thread.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "../verify/disc_header.h"
#include "../verify/redump_dat.h"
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
  RedumpLookup* redump;  // what the DATs say of the disc, from block 0 on; null before, or when the
                         // disc was refused at block 0
};

void StartDiscCheck(DiscCheck* check, const ExtractMethod& method);
// Frees what the check holds; every way out of the worker calls it.
void EndDiscCheck(DiscCheck* check);
// Looks at the accepted block `index`. Its lines go into the log at *ownLines, the count of the
// extraction's own lines at the top of the log, which grows by each. Returns 0 when the disc is not
// what was chosen, with check->rightMethod set and, in `refusal`, the question whether to extract
// the disc with that method instead.
int CheckBlock(HWND dialog, DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize);
