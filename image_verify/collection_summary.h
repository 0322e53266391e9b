// What a verification of several images found, counted: one outcome per image, and the summary
// line below the images' lines. Pure; any thread.
#pragma once
#include <stddef.h>

#include "../verify/redump_dat.h"

// Each image counts once, under the first of these that holds.
enum ImageOutcome {
  OUTCOME_UNREADABLE = 0,   // it could not be opened, read or hashed
  OUTCOME_NOT_AN_IMAGE,     // no disc header and none of the image sizes: not hashed
  OUTCOME_VERIFIED,         // a DAT lists its checksums
  OUTCOME_CHANGED,          // its record says it had other checksums or another size when dumped
  OUTCOME_BAD_DUMP,         // the DATs list the disc with other checksums
  OUTCOME_NOT_IN_DAT,       // the DATs were read and list neither the disc nor the checksums
  OUTCOME_NOT_CHECKED,      // no DAT, or one that could not be read
  OUTCOME_DAMAGED,          // an RVZ that is not what it claims to be (a bad hash, a broken group): not hashed
  OUTCOME_UNSUPPORTED,      // a valid file this version cannot read (a Wii RVZ, another compression)
  OUTCOME_COUNT
};

// The outcome of an image that was read whole: what the DATs said, and whether its record (if
// any) says it changed since its dump.
ImageOutcome JudgeImage(DatVerdict dat, bool changedSinceRecord);

struct ImageTally {
  int images;                  // chosen
  int done;                    // with an outcome
  int count[OUTCOME_COUNT];
};

// "4 images: 1 verified, 0 bad dumps, 1 not in the DAT, 1 changed since its record, 1 unreadable",
// then ", 1 not a disc image" and ", 2 not checked against a DAT" when there are any. Stopped:
// "Stopped after 2 of 4 images: …" with the counts of those done.
void FormatTally(const ImageTally& tally, bool stopped, char* out, size_t size);
