// One HTTP GET into memory with WinHTTP. The caller (the worker) waits, and is back within a tenth of
// a second once `cancel` is set, whatever the server does; the download gives up after 30 s of
// silence at any step.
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

// Called on the caller's thread as the download goes on: bytes so far, and the length the server
// announced (0 when it did not).
typedef std::function<void(uint64_t done, uint64_t total)> FetchProgress;

// Downloads `url` (ANSI code page) into `body`: only a 200 answer of at most `maxBytes`.
FetchResult HttpGet(const char* url, size_t maxBytes, const std::atomic<int>& cancel, const FetchProgress& progress,
                    std::vector<uint8_t>* body, char* why, size_t whySize);
