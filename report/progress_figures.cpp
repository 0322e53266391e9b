// Progress figures and texts. A megabyte here is 1,000,000 bytes, as drives are sold.
#include "progress_figures.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static const char kDot[] = " \xC2\xB7 ";  // " · "

// Zeroing also resets count and next, so the ring starts empty.
void ClearSpeedSamples(SpeedSamples* samples) { memset(samples, 0, sizeof *samples); }

void AddSpeedSample(SpeedSamples* samples, uint64_t ms, uint64_t bytes) {
  samples->ms[samples->next] = ms;
  samples->bytes[samples->next] = bytes;
  // The samples form a ring: once full, each new sample overwrites the oldest. After 65 samples,
  // count stays 64, slot 0 holds the 65th and next is 1.
  samples->next = (samples->next + 1) % SPEED_SAMPLE_COUNT;
  if (samples->count < SPEED_SAMPLE_COUNT) samples->count++;
}

double AverageSpeed(const SpeedSamples* samples) {
  // A speed needs a difference between two samples.
  if (samples->count < 2) return -1;
  // The newest sample sits just before `next`; adding SPEED_SAMPLE_COUNT keeps the modulo from
  // going negative when next is 0.
  int newest = (samples->next + SPEED_SAMPLE_COUNT - 1) % SPEED_SAMPLE_COUNT;
  // Walk back to the first sample at least a window older than the newest (or the oldest kept):
  // the average then covers the whole window even when samples came in bursts.
  int oldest = newest;
  for (int i = 1; i < samples->count; i++) {
    int k = (newest + SPEED_SAMPLE_COUNT - i) % SPEED_SAMPLE_COUNT;
    oldest = k;
    // Take samples at 0, 1500, 5000, 9000 and 10000 ms. The walk passes 9000 (1000 ms back) and
    // 5000 (5000), then stops at 1500 (8500 > 8000), giving a span of 8500 ms.
    if (samples->ms[newest] - samples->ms[k] > SPEED_WINDOW_MS) break;
  }
  uint64_t span = samples->ms[newest] - samples->ms[oldest];
  // A span under SPEED_MIN_SPAN_MS is too short to average, so the speed stays unknown.
  if (span < SPEED_MIN_SPAN_MS) return -1;
  // The subtraction is unsigned, so the byte counts must never fall. 17,000,000 bytes over 8500 ms
  // give 2,000,000 bytes per second.
  return (double)(samples->bytes[newest] - samples->bytes[oldest]) * 1000.0 / (double)span;
}

void AppendFormat(char* out, size_t size, const char* format, ...) {
  size_t used = strlen(out);
  // A full buffer takes nothing more; otherwise vsnprintf cuts the text at the end and still
  // terminates it.
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(out + used, size - used, format, args);
  va_end(args);
}

static void AppendTimeLeft(char* out, size_t size, double seconds) {
  // Rounding up means 59.2 s shows as "60" and then "1 min left", never less than what is actually
  // left.
  uint64_t s = (uint64_t)(seconds + 0.999);  // never promise less than is left
  if (s >= 3600) {
    // Minutes are rounded up too: 3661 s gives 62 minutes, shown as "1 h 02 min left".
    uint64_t minutes = (s + 59) / 60;
    AppendFormat(out, size, "%u h %02u min left", (unsigned)(minutes / 60), (unsigned)(minutes % 60));
  } else if (s >= 60) {
    AppendFormat(out, size, "%u min left", (unsigned)((s + 59) / 60));
  } else {
    AppendFormat(out, size, "%u s left", (unsigned)s);
  }
}

// " · <speed>" once the speed is known, then " · <time> left" while bytes are left and it moves.
static void AppendSpeedAndTimeLeft(char* out, size_t size, const char* speedFormat, double bytesPerSecond,
                                   uint64_t doneBytes, uint64_t totalBytes) {
  // With an unknown speed not even the separator is appended.
  if (bytesPerSecond < 0) return;
  AppendFormat(out, size, kDot);
  AppendFormat(out, size, speedFormat, bytesPerSecond / (double)BYTES_PER_MB);
  // A zero speed would divide by zero, and a finished transfer has no time left.
  if (bytesPerSecond > 0 && doneBytes < totalBytes) {
    AppendFormat(out, size, kDot);
    AppendTimeLeft(out, size, (double)(totalBytes - doneBytes) / bytesPerSecond);
  }
}

void FormatProgressText(char* out, size_t size, uint64_t doneBytes, uint64_t totalBytes, double bytesPerSecond,
                        uint32_t resends) {
  if (size == 0) return;
  out[0] = 0;
  if (doneBytes > totalBytes) doneBytes = totalBytes;
  // Integer division floors, so 99.9% shows as 99%; a total of 0 shows 0%.
  uint64_t percent = totalBytes ? doneBytes * 100 / totalBytes : 0;  // 100% only when all is there
  // The total is rounded to the nearest megabyte and done bytes are floored. When everything is
  // done, both show the rounded total: 1,459,978,240 bytes shows "1460 / 1460 MB" rather than
  // "1459 / 1460".
  uint64_t totalMb = (totalBytes + BYTES_PER_MB / 2) / BYTES_PER_MB;
  uint64_t doneMb = doneBytes == totalBytes ? totalMb : doneBytes / BYTES_PER_MB;
  AppendFormat(out, size, "%u%%", (unsigned)percent);
  AppendFormat(out, size, kDot);
  AppendFormat(out, size, "%u / %u MB", (unsigned)doneMb, (unsigned)totalMb);
  AppendSpeedAndTimeLeft(out, size, "%.1f MB/s", bytesPerSecond, doneBytes, totalBytes);
  if (resends > 0) {
    AppendFormat(out, size, kDot);
    AppendFormat(out, size, resends == 1 ? "%u resend" : "%u resends", (unsigned)resends);
  }
}

void FormatImagesProgressText(char* out, size_t size, int image, int images, uint64_t doneBytes, uint64_t totalBytes,
                              double bytesPerSecond) {
  if (size == 0) return;
  out[0] = 0;
  if (doneBytes > totalBytes) doneBytes = totalBytes;
  AppendFormat(out, size, "%d / %d images", image, images);
  AppendFormat(out, size, kDot);
  // Finished, both sides use the same one-decimal rounding of the total, so they always match.
  if (totalBytes >= BYTES_PER_GB && doneBytes == totalBytes)
    AppendFormat(out, size, "%.1f / %.1f GB", (double)totalBytes / (double)BYTES_PER_GB,
                 (double)totalBytes / (double)BYTES_PER_GB);
  else if (totalBytes >= BYTES_PER_GB)  // tenths of a gigabyte, never rounded up to more than is done
    AppendFormat(out, size, "%u.%u / %.1f GB", (unsigned)(doneBytes / BYTES_PER_GB),
                 (unsigned)(doneBytes % BYTES_PER_GB / (BYTES_PER_GB / 10)), (double)totalBytes / (double)BYTES_PER_GB);
  else
    AppendFormat(out, size, "%u / %u MB", (unsigned)(doneBytes / BYTES_PER_MB),
                 (unsigned)((totalBytes + BYTES_PER_MB / 2) / BYTES_PER_MB));
  AppendSpeedAndTimeLeft(out, size, "%.0f MB/s", bytesPerSecond, doneBytes, totalBytes);
}

void FormatElapsed(char* out, size_t size, uint64_t elapsedMs) {
  if (size == 0) return;
  out[0] = 0;
  // Rounded to the nearest second: 1499 ms gives 1 s, 1500 ms gives 2 s.
  uint64_t s = (elapsedMs + 500) / 1000;
  if (s >= 3600)
    AppendFormat(out, size, "%u h %02u min ", (unsigned)(s / 3600), (unsigned)(s % 3600 / 60));
  else if (s >= 60)
    AppendFormat(out, size, "%u min ", (unsigned)(s % 3600 / 60));
  // Seconds get two digits only after minutes: 3725 s gives "1 h 02 min 05 s", 44 s gives "44 s".
  AppendFormat(out, size, s >= 60 ? "%02u s" : "%u s", (unsigned)(s % 60));
}

void FormatAverageSpeed(char* out, size_t size, uint64_t totalBytes, uint64_t elapsedMs) {
  if (size == 0) return;
  out[0] = 0;
  // 1,459,978,240 bytes over 1,500,000 ms gives "0.97 MB/s"; zero time leaves the string empty.
  if (elapsedMs > 0)
    AppendFormat(out, size, "%.2f MB/s", (double)totalBytes * 1000.0 / (double)elapsedMs / (double)BYTES_PER_MB);
}

void FormatFinishedText(char* out, size_t size, uint64_t totalBytes, uint64_t elapsedMs) {
  if (size == 0) return;
  char piece[64];
  FormatElapsed(piece, sizeof piece, elapsedMs);
  snprintf(out, size, "Done in %s", piece);
  // Without elapsed time there is no average, and so no trailing separator.
  if (elapsedMs > 0) {
    FormatAverageSpeed(piece, sizeof piece, totalBytes, elapsedMs);
    AppendFormat(out, size, kDot);
    AppendFormat(out, size, "average %s", piece);
  }
}
