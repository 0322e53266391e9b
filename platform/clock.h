// Time as the workers count it. Any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Milliseconds from a fixed moment, never going back.
uint64_t MonotonicMs();
void SleepMs(uint32_t ms);
// The local date and time with its offset from UTC: "2026-12-14 09:30:05 +01:00".
void LocalTimeText(char* out, size_t size);
