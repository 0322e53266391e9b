// The figures and texts of the progress display: what a user reads during hours of transfer.
#include <gtest/gtest.h>

#include <string>

#include "report/progress_figures.h"
#include "extract/protocol.h"

namespace {

// Checks the progress and finish texts and the speed average that feeds them. Each case calls a
// formatter into a char buffer and compares the result with a string joined from parts with kDot.
// A speed below zero means not known yet, and the speed and time-left parts are dropped.
// AverageSpeed returns such a value until its samples cover two seconds. Totals come from
// ImageSize over kExtractMethods, so the expected megabyte figures follow those image sizes.
const uint64_t kGameCubeBytes = ImageSize(kExtractMethods[0]);
const uint64_t kWiiDualBytes = ImageSize(kExtractMethods[2]);
const std::string kDot = " \xC2\xB7 ";

// In these cases a speed of -1 stands for not known, and 0 resends leaves the resend part out.
struct ProgressCase {
  const char* name;
  uint64_t done, total;
  double speed;
  uint32_t resends;
  std::string text;
};

TEST(ProgressText, ShowsPercentMegabytesSpeedTimeLeftAndResends) {
  // Traced: 1,398,978,240 of 1,459,978,240 bytes is 95.8 %, shown as 95 and 1398 MB, so the done
  // figures are floored. The 61 s left become 2 min, so time left in minutes is rounded up.
  // 8,511,160,320 bytes at 0.8 MB/s take 10,639 s, shown as 2 h 58 min. Bytes beyond the total are
  // clamped to the total.
  const ProgressCase cases[] = {
      {"start, speed not known yet", 0, kGameCubeBytes, -1, 0, "0%" + kDot + "0 / 1460 MB"},
      {"the example", 612000000, kGameCubeBytes, 1.0e6, 0,
       "41%" + kDot + "612 / 1460 MB" + kDot + "1.0 MB/s" + kDot + "15 min left"},
      {"time left is never promised short", 1459978240 - 61000000, kGameCubeBytes, 1.0e6, 0,
       "95%" + kDot + "1398 / 1460 MB" + kDot + "1.0 MB/s" + kDot + "2 min left"},
      {"under a minute", 1459978240 - 45000000, kGameCubeBytes, 1.0e6, 0,
       "96%" + kDot + "1414 / 1460 MB" + kDot + "1.0 MB/s" + kDot + "45 s left"},
      {"hours", 0, kWiiDualBytes, 0.8e6, 0, "0%" + kDot + "0 / 8511 MB" + kDot + "0.8 MB/s" + kDot + "2 h 58 min left"},
      {"stalled: speed 0, no time left", 61440, kGameCubeBytes, 0, 7,
       "0%" + kDot + "0 / 1460 MB" + kDot + "0.0 MB/s" + kDot + "7 resends"},
      {"one resend", 122880, kGameCubeBytes, -1, 1, "0%" + kDot + "0 / 1460 MB" + kDot + "1 resend"},
      {"99.99% is not 100%", kGameCubeBytes - 40960, kGameCubeBytes, 2.0e6, 0,
       "99%" + kDot + "1459 / 1460 MB" + kDot + "2.0 MB/s" + kDot + "1 s left"},
      {"all there", kGameCubeBytes, kGameCubeBytes, 2.0e6, 0, "100%" + kDot + "1460 / 1460 MB" + kDot + "2.0 MB/s"},
      {"more than the total counts as the total", kGameCubeBytes + 5, kGameCubeBytes, -1, 0,
       "100%" + kDot + "1460 / 1460 MB"},
  };
  for (const ProgressCase& c : cases) {
    char out[256];
    FormatProgressText(out, sizeof out, c.done, c.total, c.speed, c.resends);
    EXPECT_EQ(out, c.text) << c.name;
  }
}

// Over several images: the image count and the bytes of all of them.
TEST(ProgressText, OverSeveralImagesCountsThemAndTheirGigabytes) {
  // 4 × 1,459,978,240 = 5,839,912,960 bytes, shown as 5.8 GB.
  const uint64_t four = 4 * kGameCubeBytes;  // 5.84 GB
  // Traced: "the example" leaves 12.1 GB at 580 MB/s, 20.9 s, shown as 21 s. The 5.79 GB done in
  // the tenths case show as 5.7, so the done figure is cut to tenths, never rounded. The 0.17 s
  // left show as 1 s.
  const struct {
    const char* name;
    int image, images;
    uint64_t done, total;
    double speed;
    std::string text;
  } cases[] = {
      {"the example", 3, 12, 4100000000, 16200000000, 580e6,
       "3 / 12 images" + kDot + "4.1 / 16.2 GB" + kDot + "580 MB/s" + kDot + "21 s left"},
      {"start, speed not known yet", 1, 4, 0, four, -1, "1 / 4 images" + kDot + "0.0 / 5.8 GB"},
      {"tenths never rounded up past what is done", 4, 4, 5790000000, four, 300e6,
       "4 / 4 images" + kDot + "5.7 / 5.8 GB" + kDot + "300 MB/s" + kDot + "1 s left"},
      {"all there", 4, 4, four, four, 300e6, "4 / 4 images" + kDot + "5.8 / 5.8 GB" + kDot + "300 MB/s"},
      {"under a gigabyte: megabytes", 2, 3, 250000000, 600000000, -1, "2 / 3 images" + kDot + "250 / 600 MB"},
  };
  for (const auto& c : cases) {
    char out[256];
    FormatImagesProgressText(out, sizeof out, c.image, c.images, c.done, c.total, c.speed);
    EXPECT_EQ(out, c.text) << c.name;
  }
}

// Only 12 of the 16 bytes filled with 'x' are offered. The text is cut to 11 characters and a
// terminator, and out[12] still holding 'x' shows that nothing was written past the given size.
TEST(ProgressText, ASmallBufferIsFilledAndTerminatedNeverOverrun) {
  char out[16];
  memset(out, 'x', sizeof out);
  FormatProgressText(out, 12, 612000000, kGameCubeBytes, 1.0e6, 3);
  EXPECT_EQ(strlen(out), 11u);
  EXPECT_EQ(out[12], 'x');
  FormatFinishedText(out, 12, kGameCubeBytes, 1498000);
  EXPECT_EQ(strlen(out), 11u);
  EXPECT_EQ(out[12], 'x');
}

// Traced: 1,498,000 ms is 24 min 58 s, and 1,459,978,240 bytes over 1498 s average 0.97 MB/s. 1200
// ms shows as 1 s, while the average still uses 1.2 s. After a larger unit, minutes and seconds
// take two digits. 0 ms gives no average part.
TEST(FinishedText, ShowsTotalTimeAndAverageSpeed) {
  const struct {
    uint64_t total, elapsedMs;
    std::string text;
  } cases[] = {
      {kGameCubeBytes, 1498000, "Done in 24 min 58 s" + kDot + "average 0.97 MB/s"},
      {kGameCubeBytes, 1200, "Done in 1 s" + kDot + "average 1216.65 MB/s"},
      {kWiiDualBytes, (3 * 3600 + 2 * 60 + 3) * 1000ull, "Done in 3 h 02 min 03 s" + kDot + "average 0.78 MB/s"},
      {kGameCubeBytes, 65000, "Done in 1 min 05 s" + kDot + "average 22.46 MB/s"},
      {kGameCubeBytes, 0, "Done in 0 s"},
  };
  for (const auto& c : cases) {
    char out[256];
    FormatFinishedText(out, sizeof out, c.total, c.elapsedMs);
    EXPECT_EQ(out, c.text) << c.elapsedMs << " ms";
  }
}

// Samples at 4 a second, as the worker reports, with `bytesPerSample` more each time.
void AddSteady(SpeedSamples* s, uint64_t* ms, uint64_t* bytes, int count, uint64_t bytesPerSample) {
  // Each step moves the clock before adding bytes, so the first sample lies 250 ms after the
  // caller's ms.
  for (int i = 0; i < count; i++) {
    *ms += 250;
    *bytes += bytesPerSample;
    AddSpeedSample(s, *ms, *bytes);
  }
}

TEST(AverageSpeed, IsUnknownUntilTwoSecondsOfSamples) {
  SpeedSamples s;
  ClearSpeedSamples(&s);
  EXPECT_LT(AverageSpeed(&s), 0);
  AddSpeedSample(&s, 1000, 0);
  EXPECT_LT(AverageSpeed(&s), 0);
  uint64_t ms = 1000, bytes = 0;
  // 1000 ms plus 7 steps reaches 2750 ms, a span of 1.75 s, which is still short of the two
  // seconds needed.
  AddSteady(&s, &ms, &bytes, 7, 250000);  // 1.75 s
  EXPECT_LT(AverageSpeed(&s), 0);
  AddSteady(&s, &ms, &bytes, 1, 250000);  // 2 s
  // At 3000 ms the span is 2 s, and 2,000,000 bytes over it give exactly 1,000,000 B/s.
  EXPECT_DOUBLE_EQ(AverageSpeed(&s), 1.0e6);
}

TEST(AverageSpeed, FollowsTheLastSecondsAcrossTheRingAndAfterPauses) {
  SpeedSamples s;
  ClearSpeedSamples(&s);
  uint64_t ms = 0, bytes = 0;
  AddSpeedSample(&s, ms, bytes);
  AddSteady(&s, &ms, &bytes, 40, 250000);  // 10 s at 1 MB/s
  EXPECT_DOUBLE_EQ(AverageSpeed(&s), 1.0e6);
  AddSteady(&s, &ms, &bytes, 200, 750000);  // 50 s at 3 MB/s: far more samples than are kept
  // Only the 3 MB/s stretch may count, so the samples from the 1 MB/s stretch must have left the
  // ring by now.
  EXPECT_DOUBLE_EQ(AverageSpeed(&s), 3.0e6);
  // A stall: resends keep coming, nothing is written.
  AddSteady(&s, &ms, &bytes, 40, 0);
  // 10 s of samples with no new bytes must give exactly 0, a stall, not an unknown speed.
  EXPECT_DOUBLE_EQ(AverageSpeed(&s), 0);
  // A burst after a long pause averages over the pause too, instead of showing a huge speed.
  ms += 20000;
  AddSpeedSample(&s, ms, bytes += 1000000);
  AddSpeedSample(&s, ms += 250, bytes += 1000000);
  // The sample before the burst lies 20.25 s back, so 2,000,000 bytes over 20.25 s is about 98,765
  // B/s, within 1 B/s.
  EXPECT_NEAR(AverageSpeed(&s), 2.0e6 / 20.25, 1);
}

}  // namespace
