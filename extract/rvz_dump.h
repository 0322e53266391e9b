// A dump saved as RVZ. The disc is received exactly as for an ISO, into a raw image beside the
// target whose name says it is partial ("disc.rvz.part.iso"): each block is in that file before its
// ACK, and a stop, a failure or a kill leaves there what a dump to an ISO leaves. Only at the end,
// once the stream's checksums are known and the raw image is on the disk, is the raw image
// converted into the RVZ, which the conversion reads back and compares with those checksums before
// it puts it in place; then the raw image goes. A file named .rvz is thus never anything but a
// whole RVZ. When the RVZ cannot be made (a full disk, an error, a stop), the raw image, which
// holds the whole disc, becomes the ISO beside the target ("disc.iso"). A Wii disc is saved as that
// ISO from the start: this version writes RVZ images of GameCube discs only. Worker thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "../image_convert/image_convert.h"
#include "../platform/paths.h"
#include "rvz_target.h"

// What became of the dump at the end.
struct RvzOutcome {
  ConvertEnd end = CONVERT_FAILED;
  uint64_t fileBytes = 0;   // the RVZ's size, once in place (CONVERT_DONE)
  // Otherwise, the whole raw image: renamed to the ISO beside the target, or still under its
  // partial name when even the rename failed.
  char keptPath[PATH_BYTES] = "";
  std::string why;          // CONVERT_FAILED: what went wrong (UTF-8), for the log and the box
};

// Converts the whole raw image at `rawPath` (on the disk already) into the RVZ at `target`, checked
// against the stream's checksums `sums` (null: the conversion hashes the raw image itself). Done:
// the RVZ is in place and the raw image removed. Stopped (g_stopRequested) or failed: no RVZ, and
// the raw image kept whole as `keptPath` says.
void SaveRawImageAsRvz(const char* rawPath, const char* target, const DiscChecksums* sums, RvzOutcome* outcome);
