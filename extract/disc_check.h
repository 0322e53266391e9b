// What the worker checks of the disc while it arrives: block 0 names the disc and its console, and
// the Redump DATs, looked up right then, the image size it must have; for a disc no DAT lists, a
// Wii disc's partition table tells its layer count. A disc of another kind than the chosen method
// would give a useless image after minutes or hours, so the worker ends the extraction as soon as
// that shows. Worker thread.
#pragma once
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

// What Auto found on the way to the method an extraction ends with, one line per finding. The log
// starts afresh at each restart, so every run shows the earlier findings below the disc's line.
struct AutoTrail {
  int count;
  int carried;  // lines from the runs before the current one
  char lines[4][256];
};

struct DiscCheck {
  const ExtractMethod* method;
  AutoTrail* autoTrail;  // null unless "Auto" was chosen
  DiscIdentity identity;
  LayerProbe layers;
  bool layersPending;  // a Wii method was chosen and the layer count is not known yet
  int rightMethod;     // once CheckBlock refused the disc: the index in kExtractMethods to offer;
                       // -1 when Auto cannot tell the disc
  RedumpLookup* redump;  // what the DATs say of the disc, from block 0 on; null before, or when the
                         // disc was refused at block 0
};

// `autoTrail` is the worker's, kept across the runs of one extraction; null unless "Auto" was chosen.
void StartDiscCheck(DiscCheck* check, const ExtractMethod& method, AutoTrail* autoTrail);
// Frees what the check holds; every way out of the worker calls it.
void EndDiscCheck(DiscCheck* check);
// Looks at the accepted block `index`. Its lines go into the log at *ownLines, the count of the
// extraction's own lines at the top of the log, which grows by each. Returns 0 when the disc is not
// what was chosen, with check->rightMethod set and, in `refusal`, the question whether to extract
// the disc with that method instead. Under Auto a refusal also adds its finding to the trail, and a
// disc with neither console's header is refused with rightMethod -1.
int CheckBlock(DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize);
