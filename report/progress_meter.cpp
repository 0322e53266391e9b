// The progress figures of one job, for either front end.
#include "progress_meter.h"

void BeginMeter(ProgressMeter* meter, uint64_t nowMs, uint64_t totalBytes, int images) {
  meter->totalBytes = totalBytes;
  meter->doneBytes = 0;
  meter->images = images;
  // Images are counted from 1; a job of one file or a disc keeps 0.
  meter->image = images > 0 ? 1 : 0;
  meter->beginMs = nowMs;
  meter->figuresMs = nowMs;
  meter->speed = -1;
  ClearSpeedSamples(&meter->samples);
  // A zero-byte sample at the start anchors the first span, so the speed is measured from the
  // beginning.
  AddSpeedSample(&meter->samples, nowMs, 0);
}

void UpdateMeter(ProgressMeter* meter, uint64_t nowMs, uint64_t doneBytes, int image) {
  meter->doneBytes = doneBytes < meter->totalBytes ? doneBytes : meter->totalBytes;
  // An image number outside 1..images is ignored, so the previous one stays.
  if (image > 0 && image <= meter->images) meter->image = image;
  AddSpeedSample(&meter->samples, nowMs, meter->doneBytes);
  // Every update adds a sample, but the speed is recomputed at most once per interval: with
  // updates every 250 ms, every fourth one. The first recomputation, 1000 ms in, still spans less
  // than SPEED_MIN_SPAN_MS and stays -1.
  if (nowMs - meter->figuresMs >= FIGURES_INTERVAL_MS) {
    meter->speed = AverageSpeed(&meter->samples);
    meter->figuresMs = nowMs;
  }
}

void FormatMeterText(const ProgressMeter& meter, uint32_t resends, char* out, size_t size) {
  // Resends are only shown in the single-file text; the several-images text has no place for them.
  if (meter.images > 0)
    FormatImagesProgressText(out, size, meter.image, meter.images, meter.doneBytes, meter.totalBytes, meter.speed);
  else
    FormatProgressText(out, size, meter.doneBytes, meter.totalBytes, meter.speed, resends);
}
