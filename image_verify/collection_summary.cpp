// The outcomes of a verification of several images, and their summary line.
#include "collection_summary.h"

#include <stdio.h>

#include "../report/progress_figures.h"

ImageOutcome JudgeImage(DatVerdict dat, bool changedSinceRecord) {
  // A verified DAT verdict outranks a record that no longer matches.
  if (dat == DAT_VERIFIED) return OUTCOME_VERIFIED;  // a known good dump, whatever the record says
  // Every verdict other than verified gives way to a change since the record.
  if (changedSinceRecord) return OUTCOME_CHANGED;
  switch (dat) {
    case DAT_BAD_DUMP:
      return OUTCOME_BAD_DUMP;
    case DAT_NOT_LISTED:
    case DAT_NO_SERIALS:
      return OUTCOME_NOT_IN_DAT;
    // Any other verdict counts as not checked against a DAT.
    default:
      return OUTCOME_NOT_CHECKED;
  }
}

// Only exactly 1 takes the singular; zero takes the plural.
static const char* Plural(int n, const char* one, const char* many) { return n == 1 ? one : many; }

void FormatTally(const ImageTally& t, bool stopped, char* out, size_t size) {
  // With no room nothing is written, not even the terminator.
  if (size == 0) return;
  out[0] = 0;
  const int* c = t.count;
  // A stopped run gives how many of the images it finished; the noun still agrees with the total.
  if (stopped)
    AppendFormat(out, size, "Stopped after %d of %d %s: ", t.done, t.images, Plural(t.images, "image", "images"));
  else
    AppendFormat(out, size, "%d %s: ", t.images, Plural(t.images, "image", "images"));
  // These five counts are always given, even at zero; the ones below appear only when nonzero.
  AppendFormat(out, size, "%d verified, %d %s, %d not in the DAT, %d changed since its record, %d unreadable",
               c[OUTCOME_VERIFIED], c[OUTCOME_BAD_DUMP], Plural(c[OUTCOME_BAD_DUMP], "bad dump", "bad dumps"),
               c[OUTCOME_NOT_IN_DAT], c[OUTCOME_CHANGED], c[OUTCOME_UNREADABLE]);
  if (c[OUTCOME_DAMAGED]) AppendFormat(out, size, ", %d damaged", c[OUTCOME_DAMAGED]);
  if (c[OUTCOME_NOT_AN_IMAGE])
    AppendFormat(out, size, ", %d %s", c[OUTCOME_NOT_AN_IMAGE],
                 Plural(c[OUTCOME_NOT_AN_IMAGE], "not a disc image", "not disc images"));
  if (c[OUTCOME_UNSUPPORTED]) AppendFormat(out, size, ", %d unsupported", c[OUTCOME_UNSUPPORTED]);
  if (c[OUTCOME_NOT_CHECKED]) AppendFormat(out, size, ", %d not checked against a DAT", c[OUTCOME_NOT_CHECKED]);
}
