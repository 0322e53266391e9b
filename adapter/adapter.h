// The adapter link: the one place that talks to the USB adapter, through the system's FTDI library
// (D2XX on Windows, libftdi1 on Linux: platform/ftdi_device.h).
//
// Threads: OpenAdapter runs on the thread that connects (the window's interface thread, the console
// program's main thread), while no transfer can run.
// AdapterRead runs on the worker only. PurgeAdapter, AdapterWrite, SendProtocolByte and
// SetAdapterTimeouts may run on either thread, also while a read is pending on the other.
// CloseAdapter may run on either thread at any moment: it retires the handle at once, so no new
// transfer starts on it, and the handle is really closed once no library call is in flight on it.
#pragma once
#include <stdint.h>

#include <atomic>

enum XferResult {
  XFER_FAILED = 0,  // device error, or no adapter open; already reported
  XFER_OK = 1,      // all requested bytes moved
  XFER_SHORT = 2,   // the call succeeded but moved fewer bytes: the time-out ran out
};

// Nonzero once an OpenAdapter succeeded; never cleared. Written by the thread that connects (the
// window's Connect, the console program's start), read by every thread.
extern std::atomic<int> g_connected;

constexpr uint32_t TIMEOUT_NORMAL_MS = 2000;
constexpr uint32_t TIMEOUT_HANDSHAKE_MS = 60000;

int OpenAdapter();
void CloseAdapter();
void PurgeAdapter();
int SetAdapterTimeouts(uint32_t readMs, uint32_t writeMs);
XferResult AdapterRead(void* buffer, uint32_t length);
XferResult AdapterWrite(const void* buffer, uint32_t length);
XferResult SendProtocolByte(uint8_t value);
// Empties the receive side until nothing more has come for `quietMs`, for at most `limitMs`: what
// the console still sends after it was told to stop. Worker thread; leaves the normal time-outs.
void DrainAdapter(uint32_t quietMs, uint32_t limitMs);

// Waits up to timeoutMs for a close that CloseAdapter had to defer because a transfer was still
// in flight, until the close has returned. Returns 1 when no close is outstanding. Called by
// the program once its job or its message loop has ended.
int WaitForAdapterClosed(uint32_t timeoutMs);
