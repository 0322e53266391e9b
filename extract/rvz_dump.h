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

// Whether a path names an RVZ image (".rvz", case ignored): the dump is then saved as one.
bool NamesRvzImage(const char* path);
// The raw image a dump to `target` receives the disc into: "<target>.part.iso". 0 when it does not
// fit `size`.
int PartialImagePath(const char* target, char* out, size_t size);
// The ISO beside the target: its name with ".iso" for its extension. 0 when it does not fit.
int IsoBesidePath(const char* target, char* out, size_t size);

// The settings a dump writes its RVZ with: the format's defaults.
RvzSettings DumpRvzSettings();
// The most an RVZ of a disc of `discBytes` bytes can take: the disc stored as it is, when nothing
// shrinks, and room for the format's head and tables. While the RVZ is written the raw image is
// still there, so a dump needs the two side by side at its largest moment.
uint64_t LargestRvzBytes(uint64_t discBytes);
// The record's words for an image's format: "RVZ (Zstandard level 5, 128 KiB chunks)", "ISO".
void FormatText(char* out, size_t size, ImageFormat format, const RvzSettings& settings);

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
