// The figures of one running job as a front end shows them, kept in one place for the window's
// progress view and the console program's progress line: how far it is, the speed over the last
// seconds (and so the time left), and which of several images is being read. The speed changes at
// most once a second, so that it can be read. No clock of its own: the caller gives the time. One
// meter belongs to one thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "progress_figures.h"

// The speed, and with it the time left, changes at most this often.
constexpr uint64_t FIGURES_INTERVAL_MS = 1000;

struct ProgressMeter {
  uint64_t totalBytes;
  uint64_t doneBytes;  // never more than totalBytes
  int images;          // how many images the job reads (0: one file, or a disc)
  int image;           // the one being read, from 1 (0 with one file)
  uint64_t beginMs;
  uint64_t figuresMs;  // when the speed was last taken
  double speed;        // bytes per second; -1 while not known
  SpeedSamples samples;
};

// A job of `totalBytes` over `images` files starts at `nowMs`.
void BeginMeter(ProgressMeter* meter, uint64_t nowMs, uint64_t totalBytes, int images);
// How far it is at `nowMs`: more than the total counts as the total; `image` is the image being
// read (another number, 0 included, leaves it as it was).
void UpdateMeter(ProgressMeter* meter, uint64_t nowMs, uint64_t doneBytes, int image);
// The progress text (progress_figures.h): over several images their count, else the percent and
// the resends.
void FormatMeterText(const ProgressMeter& meter, uint32_t resends, char* out, size_t size);
