// What the worker reports of a finished image: its checksums and the Redump verdict in the log,
// and the dump record beside it. Worker thread.
#pragma once
#include <stdint.h>

#include "../verify/checksums.h"
#include "../verify/disc_header.h"
#include "../verify/redump_dat.h"
#include "protocol.h"

struct FinishedDump {
  const char* imagePath;  // null: the disc was checked without saving an image
  const ExtractMethod& method;
  const DiscIdentity& disc;
  const RedumpLookup* redump;  // what the DATs said of the disc at block 0; null: they are read now
  uint64_t sizeBytes;
  const DiscChecksums* sums;  // null when the system could not finish them
  uint64_t elapsedMs;
  uint32_t resends;
  const char* recordPath = nullptr;  // where the record goes; null: beside the image, or none without one
  // A dump asked for as RVZ: the image's format and file size, and a note (DumpRecord's).
  const char* format = nullptr;
  uint64_t fileBytes = 0;
  const char* note = nullptr;
};

// Logs the three checksums and the Redump verdict from `logPosition` on, then writes the dump record
// (none for a disc checked without an image or a record path). Nothing here
// turns a finished extraction into a failure: a record that cannot be written gets a log line.
// Returns the log position below its lines.
int ReportDump(int logPosition, const FinishedDump& dump);
