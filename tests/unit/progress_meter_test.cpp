// The progress figures both front ends show, from the reports a job sends a few times a second.
#include <gtest/gtest.h>

#include <string>

#include "extract/protocol.h"
#include "report/progress_meter.h"

namespace {

const uint64_t kGameCubeBytes = ImageSize(kExtractMethods[0]);
const std::string kDot = " \xC2\xB7 ";

std::string Text(const ProgressMeter& meter, uint32_t resends = 0) {
  char out[256];
  FormatMeterText(meter, resends, out, sizeof out);
  return out;
}

// The speed is known once two seconds have passed, and then taken once a second: between two
// takes the text keeps its speed and its time left, however the bytes come.
TEST(ProgressMeter, SpeedAndTimeLeftChangeOnceASecond) {
  ProgressMeter meter;
  BeginMeter(&meter, 5000, kGameCubeBytes, 0);
  EXPECT_EQ(Text(meter), "0%" + kDot + "0 / 1460 MB");
  uint64_t ms = 5000;
  for (uint64_t bytes = 250000; ms < 7000; bytes += 250000) UpdateMeter(&meter, ms += 250, bytes, 0);
  EXPECT_EQ(Text(meter, 2), "0%" + kDot + "2 / 1460 MB" + kDot + "1.0 MB/s" + kDot + "25 min left" + kDot + "2 resends");
  UpdateMeter(&meter, ms += 500, 12000000, 0);  // a burst: 10 MB in half a second
  EXPECT_EQ(Text(meter), "0%" + kDot + "12 / 1460 MB" + kDot + "1.0 MB/s" + kDot + "25 min left");
  UpdateMeter(&meter, ms += 500, 12000000, 0);  // a second after the last take
  EXPECT_EQ(Text(meter), "0%" + kDot + "12 / 1460 MB" + kDot + "4.0 MB/s" + kDot + "7 min left");
}

TEST(ProgressMeter, KeepsItsFiguresWithinTheJob) {
  const struct {
    const char* name;
    int images;
    uint64_t done;
    int image;
    std::string text;
  } cases[] = {
      {"more than the total counts as the total", 0, kGameCubeBytes + 5, 0, "100%" + kDot + "1460 / 1460 MB"},
      {"one file names no image", 0, 0, 2, "0%" + kDot + "0 / 1460 MB"},
      {"the image being read", 4, kGameCubeBytes, 3, "3 / 4 images" + kDot + "1.5 / 1.5 GB"},
      {"an image out of range leaves the number", 4, 0, 5, "1 / 4 images" + kDot + "0.0 / 1.5 GB"},
  };
  for (const auto& c : cases) {
    ProgressMeter meter;
    BeginMeter(&meter, 0, kGameCubeBytes, c.images);
    UpdateMeter(&meter, 250, c.done, c.image);
    EXPECT_EQ(Text(meter), c.text) << c.name;
  }
}

}  // namespace
