// The adapter link over the system's FTDI library (platform/ftdi_device.h).
//
// Both threads use the adapter at once: the worker reads (and writes its reply bytes) while the
// interface thread may purge and write BYTE_STOP. The libraries allow that, but a close must never meet a
// call in flight on the other thread. So every call pins the handle first (a count of calls in
// flight), CloseAdapter retires the handle at once (no new call can pin it) and the real close
// is made by whichever comes last: CloseAdapter itself, or the call that was still in flight.
#include "adapter.h"

#include <stdio.h>

#include <atomic>

#include "../front_end/front_end.h"
#include "../platform/clock.h"
#include "../platform/ftdi_device.h"

std::atomic<int> g_connected{0};

static const char kSerialNumber[] = "KAVREL01";
static constexpr uint32_t USB_IN_TRANSFER_SIZE = 65536;
// The chip passes received bytes on in USB packets of 62; the 2 bytes a packet of the protocol
// leaves over wait in the chip until its latency timer runs out (16 ms by default), and the
// console sends nothing more until it hears the answer. 2 ms is the shortest the chips take.
static constexpr uint8_t LATENCY_TIMER_MS = 2;

// The open adapter's handle, null while none is open (interface thread opens, either thread closes).
static std::atomic<FtdiDevice*> g_device{nullptr};
// A handle that was retired while a call was still in flight on it, waiting for its close.
static std::atomic<FtdiDevice*> g_retiredDevice{nullptr};
static std::atomic<int> g_callsInFlight{0};
// Nonzero from the moment the handle is retired until its close has returned, so that the
// ending process does not cut a close short that the other thread is making.
static std::atomic<int> g_closeOutstanding{0};

static void CloseRetiredDeviceIfIdle() {
  if (g_callsInFlight.load() != 0) return;
  FtdiDevice* h = g_retiredDevice.exchange(nullptr);
  if (!h) return;
  FtdiClose(h);
  g_closeOutstanding.store(0);
}

static void EndCall() {
  if (g_callsInFlight.fetch_sub(1) == 1) CloseRetiredDeviceIfIdle();
}

// Pins the handle for one library call; null when no adapter is open. Pair with EndCall.
static FtdiDevice* BeginCall() {
  g_callsInFlight.fetch_add(1);
  FtdiDevice* h = g_device.load();
  if (!h) EndCall();  // a close that saw this call's count may have left the close to it
  return h;
}

static void SetupError(const char* text) { ShowBox(text, "USB ERROR", BOX_ICON_ERROR, BOX_OWNED); }

int OpenAdapter() {
  // The box's second line says why, in the system's terms, and what to do.
  char text[512];
  int n = snprintf(text, sizeof text, "Error: Failed to open USB Kavrel device\n");
  FtdiDevice* h = FtdiOpen(kSerialNumber, text + n, sizeof text - n);
  if (!h) {
    SetupError(text);
    return 0;
  }
  g_device.store(h);

  const char* failure = nullptr;
  if (!FtdiReset(h))
    failure = "Error: Failed to reset device";
  else if (!SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS))
    failure = "Error: Failed to set timeouts";
  else if (!FtdiPurgeReceive(h))
    failure = "Error: Failed to purge RX buffers";
  else if (!FtdiPurgeTransmit(h))
    failure = "Error: Failed to purge TX buffers";
  else if (!FtdiSetInTransferSize(h, USB_IN_TRANSFER_SIZE))
    failure = "Error: Failed to set USB Parameters.";
  if (failure) {
    SetupError(failure);
    CloseAdapter();
    return 0;
  }
  // Only a speed-up: without it (a library that lacks it, a chip that refuses it) the link works
  // as before, so nothing is shown.
  FtdiSetLatencyTimer(h, LATENCY_TIMER_MS);
  return 1;
}

void CloseAdapter() {
  FtdiDevice* h = g_device.exchange(nullptr);
  if (!h) return;
  g_closeOutstanding.store(1);
  g_retiredDevice.store(h);
  CloseRetiredDeviceIfIdle();
}

int WaitForAdapterClosed(uint32_t timeoutMs) {
  const uint64_t start = MonotonicMs();
  while (g_closeOutstanding.load()) {
    if (MonotonicMs() - start >= timeoutMs) return 0;
    SleepMs(5);
  }
  return 1;
}

void PurgeAdapter() {
  FtdiDevice* h = BeginCall();
  if (!h) return;
  FtdiPurgeReceive(h);  // results ignored
  FtdiPurgeTransmit(h);
  EndCall();
}

int SetAdapterTimeouts(uint32_t readMs, uint32_t writeMs) {
  FtdiDevice* h = BeginCall();
  if (!h) return 0;
  int set = FtdiSetTimeouts(h, readMs, writeMs);
  EndCall();
  return set;
}

// A device error, or a transfer with no adapter open: fatal for the program, which the front end
// ends. Once the program is already ending (the adapter went with it), the box would vanish with
// the process, so the caller just gets XFER_FAILED.
static XferResult FatalTransferError(const char* text) {
  if (!g_appEnding.load()) {
    ShowBox(text, "TRANSMIT ERROR", BOX_ICON_ERROR, BOX_OWNED);
    ReportDeviceFailed();
  }
  return XFER_FAILED;
}

XferResult AdapterRead(void* buffer, uint32_t length) {
  static const char kError[] = "Error: Fatal USB Read Error";
  FtdiDevice* h = BeginCall();
  if (!h) return FatalTransferError(kError);
  uint32_t got = 0;
  int read = FtdiRead(h, buffer, length, &got);
  EndCall();
  if (!read) return FatalTransferError(kError);
  return got == length ? XFER_OK : XFER_SHORT;
}

XferResult AdapterWrite(const void* buffer, uint32_t length) {
  static const char kError[] = "Error: Fatal USB Write Error";
  FtdiDevice* h = BeginCall();
  if (!h) return FatalTransferError(kError);
  uint32_t sent = 0;
  int written = FtdiWrite(h, buffer, length, &sent);
  EndCall();
  if (!written) return FatalTransferError(kError);
  return sent == length ? XFER_OK : XFER_SHORT;
}

XferResult SendProtocolByte(uint8_t value) {
  return AdapterWrite(&value, 1);
}

void DrainAdapter(uint32_t quietMs, uint32_t limitMs) {
  SetAdapterTimeouts(quietMs, TIMEOUT_NORMAL_MS);
  const uint64_t start = MonotonicMs();
  uint8_t byte;
  do {
    PurgeAdapter();
  } while (AdapterRead(&byte, 1) == XFER_OK && MonotonicMs() - start < limitMs);
  SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS);
}
