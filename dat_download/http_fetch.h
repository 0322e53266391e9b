// One HTTP GET into memory with WinHTTP, on the calling (worker) thread. It gives up after 30 s
// of silence at any step, and stops between two reads once `cancel` is set.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <vector>

enum FetchResult {
  FETCH_OK = 0,
  FETCH_FAILED,     // `why` says why, for a user
  FETCH_CANCELLED,
};

// Called after each read: bytes so far, and the length the server announced (0 when it did not).
typedef std::function<void(uint64_t done, uint64_t total)> FetchProgress;

// Downloads `url` (ANSI code page) into `body`: only a 200 answer of at most `maxBytes`.
FetchResult HttpGet(const char* url, size_t maxBytes, const std::atomic<int>& cancel, const FetchProgress& progress,
                    std::vector<uint8_t>* body, char* why, size_t whySize);
