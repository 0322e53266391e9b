// What a verification of several images counts, and the summary line it ends with.
#include <gtest/gtest.h>

#include <string>

#include "image_verify/collection_summary.h"

namespace {

// Each image lands in one count: a DAT's match wins over its record, a record that says it changed
// over the DAT's other verdicts.
TEST(ImageOutcome, OneCountPerImage) {
  const struct {
    DatVerdict dat;
    bool changed;
    ImageOutcome outcome;
  } cases[] = {
      {DAT_VERIFIED, false, OUTCOME_VERIFIED},    {DAT_VERIFIED, true, OUTCOME_VERIFIED},
      {DAT_BAD_DUMP, false, OUTCOME_BAD_DUMP},    {DAT_BAD_DUMP, true, OUTCOME_CHANGED},
      {DAT_NOT_LISTED, false, OUTCOME_NOT_IN_DAT}, {DAT_NO_SERIALS, false, OUTCOME_NOT_IN_DAT},
      {DAT_NOT_LISTED, true, OUTCOME_CHANGED},    {DAT_NONE_FOUND, false, OUTCOME_NOT_CHECKED},
      {DAT_UNREADABLE, false, OUTCOME_NOT_CHECKED}, {DAT_NONE_FOUND, true, OUTCOME_CHANGED},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JudgeImage(c.dat, c.changed), c.outcome) << "verdict " << c.dat << ", changed " << c.changed;
}

TEST(ImageTally, SummaryLine) {
  const struct {
    const char* name;
    ImageTally tally;  // images, done, then the counts in the order of ImageOutcome: unreadable, not an
                       // image, verified, changed, bad dump, not in the DAT, not checked, damaged, unsupported
    bool stopped;
    std::string line;
  } cases[] = {
      {"the example", {12, 12, {0, 0, 9, 1, 1, 1, 0}}, false,
       "12 images: 9 verified, 1 bad dump, 1 not in the DAT, 1 changed since its record, 0 unreadable"},
      {"plurals", {6, 6, {2, 0, 0, 0, 2, 2, 0}}, false,
       "6 images: 0 verified, 2 bad dumps, 2 not in the DAT, 0 changed since its record, 2 unreadable"},
      {"what is not an image or has no DAT is named when there is any", {4, 4, {0, 1, 1, 0, 0, 0, 2}}, false,
       "4 images: 1 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 0 unreadable, "
       "1 not a disc image, 2 not checked against a DAT"},
      {"damaged and unsupported RVZ files, each in its place", {5, 5, {1, 1, 0, 0, 0, 0, 1, 1, 1}}, false,
       "5 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 1 unreadable, 1 damaged, "
       "1 not a disc image, 1 unsupported, 1 not checked against a DAT"},
      {"several not images", {2, 2, {0, 2, 0, 0, 0, 0, 0}}, false,
       "2 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 0 unreadable, "
       "2 not disc images"},
      {"stopped", {4, 1, {0, 0, 1, 0, 0, 0, 0}}, true,
       "Stopped after 1 of 4 images: 1 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, "
       "0 unreadable"},
      {"stopped before any", {3, 0, {}}, true,
       "Stopped after 0 of 3 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, "
       "0 unreadable"},
  };
  for (const auto& c : cases) {
    char out[512];
    FormatTally(c.tally, c.stopped, out, sizeof out);
    EXPECT_EQ(out, c.line) << c.name;
  }
}

}  // namespace
