// The files of a dump saved as RVZ (rvz_dump.h), named after the target the user chose, the room
// they take, and the words the record uses for the image's format. Pure; any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "../image_format/rvz_writer.h"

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
