// Figures of a running transfer and the texts shown for them: no window, no clock, so that they
// can be checked with tables. Texts are UTF-8; their pieces are separated by " · " (a middle
// dot), where the display may break the line.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Every megabyte the user reads is a million bytes, as drive makers count them.
constexpr uint64_t BYTES_PER_MB = 1000000;
constexpr uint64_t BYTES_PER_GB = 1000000000;

// The speed is averaged over this window of recent samples; it is known once the samples span
// at least SPEED_MIN_SPAN_MS.
constexpr uint64_t SPEED_WINDOW_MS = 8000;
constexpr uint64_t SPEED_MIN_SPAN_MS = 2000;
constexpr int SPEED_SAMPLE_COUNT = 64;  // progress comes at most about 4 times a second

struct SpeedSamples {
  uint64_t ms[SPEED_SAMPLE_COUNT];
  uint64_t bytes[SPEED_SAMPLE_COUNT];
  int count;
  int next;  // where the next sample goes
};

// printf-style text appended to the string in `out` (always terminated, never overrun).
void AppendFormat(char* out, size_t size, const char* format, ...);

void ClearSpeedSamples(SpeedSamples* samples);
void AddSpeedSample(SpeedSamples* samples, uint64_t ms, uint64_t bytes);
// Bytes per second over the last SPEED_WINDOW_MS, or -1 while not known.
double AverageSpeed(const SpeedSamples* samples);

// "42% · 612 / 1460 MB · 1.0 MB/s · 14 min left · 3 resends". The speed is left out while it is
// negative (not known), the time left while the speed is not positive, the resends while 0.
void FormatProgressText(char* out, size_t size, uint64_t doneBytes, uint64_t totalBytes, double bytesPerSecond,
                        uint32_t resends);
// Over several images: "3 / 12 images · 4.1 / 16.2 GB · 580 MB/s · 30 s left" (gigabytes once the
// total reaches one, megabytes below), image `image` of `images` being read; the speed and the time
// left are left out as above.
void FormatImagesProgressText(char* out, size_t size, int image, int images, uint64_t doneBytes, uint64_t totalBytes,
                              double bytesPerSecond);
// "44 s", "24 min 58 s", "1 h 02 min 05 s" (rounded to the second).
void FormatElapsed(char* out, size_t size, uint64_t elapsedMs);
// "0.97 MB/s"; empty for no time at all.
void FormatAverageSpeed(char* out, size_t size, uint64_t totalBytes, uint64_t elapsedMs);
// "Done in 24 min 58 s · average 0.97 MB/s"
void FormatFinishedText(char* out, size_t size, uint64_t totalBytes, uint64_t elapsedMs);
