// The adapter link over D2XX.
//
// Both threads use the adapter at once: the worker reads (and writes its reply bytes) while the
// interface thread may purge and write BYTE_STOP. D2XX allows that, but a close must never meet a
// call in flight on the other thread. So every call pins the handle first (a count of calls in
// flight), CloseAdapter retires the handle at once (no new call can pin it) and the real FT_Close
// is made by whichever comes last: CloseAdapter itself, or the call that was still in flight.
#include "adapter.h"

#include <stdio.h>

#include <atomic>

#include "../front_end/front_end.h"
#include "d2xx.h"

std::atomic<int> g_connected{0};

static const char kSerialNumber[] = "KAVREL01";
static constexpr ULONG USB_IN_TRANSFER_SIZE = 65536;
// The chip passes received bytes on in USB packets of 62; the 2 bytes a packet of the protocol
// leaves over wait in the chip until its latency timer runs out (16 ms by default), and the
// console sends nothing more until it hears the answer. 2 ms is the shortest the chips take.
static constexpr UCHAR LATENCY_TIMER_MS = 2;

// Bound functions; set by OpenAdapter before the handle is published, read-only afterwards.
static const D2xxApi* g_ft = nullptr;
// The open adapter's handle, null while none is open (interface thread opens, either thread closes).
static std::atomic<FT_HANDLE> g_device{nullptr};
// A handle that was retired while a call was still in flight on it, waiting for its FT_Close.
static std::atomic<FT_HANDLE> g_retiredDevice{nullptr};
static std::atomic<int> g_callsInFlight{0};
// Nonzero from the moment the handle is retired until its FT_Close has returned, so that the
// ending process does not cut a close short that the other thread is making.
static std::atomic<int> g_closeOutstanding{0};

static void CloseRetiredDeviceIfIdle() {
  if (g_callsInFlight.load() != 0) return;
  FT_HANDLE h = g_retiredDevice.exchange(nullptr);
  if (!h) return;
  g_ft->Close(h);  // status ignored
  g_closeOutstanding.store(0);
}

static void EndCall() {
  if (g_callsInFlight.fetch_sub(1) == 1) CloseRetiredDeviceIfIdle();
}

// Pins the handle for one D2XX call; null when no adapter is open. Pair with EndCall.
static FT_HANDLE BeginCall() {
  g_callsInFlight.fetch_add(1);
  FT_HANDLE h = g_device.load();
  if (!h) EndCall();  // a close that saw this call's count may have left the FT_Close to it
  return h;
}

static void SetupError(const char* text) { ShowBox(text, "USB ERROR", MB_ICONERROR, BOX_OWNED); }

// The open failed: the box says why, below the line every failed open shows, and what to do.
// `ft` is null when the library is missing or lacks a function the tool needs.
static void OpenError(const D2xxApi* ft, FT_STATUS status) {
  char text[512];
  int n = snprintf(text, sizeof text, "Error: Failed to open USB Kavrel device\n");
  if (!ft)
    snprintf(text + n, sizeof text - n,
             "FTDI's D2XX driver is not installed, or is too old. Install the current one from the \"D2XX "
             "Drivers\" page of FTDI's website (ftdichip.com), then try again.");
  else if (status == FT_DEVICE_NOT_FOUND)
    snprintf(text + n, sizeof text - n,
             "No Kavrel adapter is plugged in. Check the cable and plug the adapter straight into the PC (not "
             "through a hub), then try again.");
  else if (status == FT_DEVICE_NOT_OPENED)
    snprintf(text + n, sizeof text - n,
             "The adapter is in use by another program. Close that program, then try again.");
  else
    snprintf(text + n, sizeof text - n,
             "FTDI's driver answered with status %lu. Unplug the adapter, plug it in again and try again; if it "
             "stays, reinstall FTDI's D2XX driver.",
             (unsigned long)status);
  SetupError(text);
}

int OpenAdapter() {
  const D2xxApi* ft = LoadD2xx();
  if (!ft) {
    OpenError(nullptr, FT_OK);
    return 0;
  }
  FT_HANDLE h = nullptr;
  FT_STATUS status = ft->OpenEx((PVOID)kSerialNumber, FT_OPEN_BY_SERIAL_NUMBER, &h);
  if (status != FT_OK || !h) {
    OpenError(ft, status);
    return 0;
  }
  g_ft = ft;
  g_device.store(h);

  const char* failure = nullptr;
  if (ft->ResetDevice(h) != FT_OK)
    failure = "Error: Failed to reset device";
  else if (!SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS))
    failure = "Error: Failed to set timeouts";
  else if (ft->Purge(h, FT_PURGE_RX) != FT_OK)
    failure = "Error: Failed to purge RX buffers";
  else if (ft->Purge(h, FT_PURGE_TX) != FT_OK)
    failure = "Error: Failed to purge TX buffers";
  else if (ft->SetUSBParameters(h, USB_IN_TRANSFER_SIZE, 0) != FT_OK)
    failure = "Error: Failed to set USB Parameters.";
  if (failure) {
    SetupError(failure);
    CloseAdapter();
    return 0;
  }
  // Only a speed-up: without it (a library that lacks it, a chip that refuses it) the link works
  // as before, so nothing is shown.
  if (ft->SetLatencyTimer) ft->SetLatencyTimer(h, LATENCY_TIMER_MS);  // status ignored
  return 1;
}

void CloseAdapter() {
  FT_HANDLE h = g_device.exchange(nullptr);
  if (!h) return;
  g_closeOutstanding.store(1);
  g_retiredDevice.store(h);
  CloseRetiredDeviceIfIdle();
}

int WaitForAdapterClosed(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (g_closeOutstanding.load()) {
    if (GetTickCount() - start >= timeoutMs) return 0;
    Sleep(5);
  }
  return 1;
}

void PurgeAdapter() {
  FT_HANDLE h = BeginCall();
  if (!h) return;
  g_ft->Purge(h, FT_PURGE_RX);  // statuses ignored
  g_ft->Purge(h, FT_PURGE_TX);
  EndCall();
}

int SetAdapterTimeouts(uint32_t readMs, uint32_t writeMs) {
  FT_HANDLE h = BeginCall();
  if (!h) return 0;
  FT_STATUS status = g_ft->SetTimeouts(h, readMs, writeMs);
  EndCall();
  return status == FT_OK;
}

// A device error, or a transfer with no adapter open: fatal for the program, which the front end
// ends. Once the program is already ending (the adapter went with it), the box would vanish with
// the process, so the caller just gets XFER_FAILED.
static XferResult FatalTransferError(const char* text) {
  if (!g_appEnding.load()) {
    ShowBox(text, "TRANSMIT ERROR", MB_ICONERROR, BOX_OWNED);
    ReportDeviceFailed();
  }
  return XFER_FAILED;
}

XferResult AdapterRead(void* buffer, uint32_t length) {
  static const char kError[] = "Error: Fatal USB Read Error";
  FT_HANDLE h = BeginCall();
  if (!h) return FatalTransferError(kError);
  DWORD got = 0;
  FT_STATUS status = g_ft->Read(h, buffer, length, &got);
  EndCall();
  if (status != FT_OK) return FatalTransferError(kError);
  return got == length ? XFER_OK : XFER_SHORT;
}

XferResult AdapterWrite(const void* buffer, uint32_t length) {
  static const char kError[] = "Error: Fatal USB Write Error";
  FT_HANDLE h = BeginCall();
  if (!h) return FatalTransferError(kError);
  DWORD sent = 0;
  FT_STATUS status = g_ft->Write(h, const_cast<void*>(buffer), length, &sent);
  EndCall();
  if (status != FT_OK) return FatalTransferError(kError);
  return sent == length ? XFER_OK : XFER_SHORT;
}

XferResult SendProtocolByte(uint8_t value) {
  return AdapterWrite(&value, 1);
}

void DrainAdapter(uint32_t quietMs, uint32_t limitMs) {
  SetAdapterTimeouts(quietMs, TIMEOUT_NORMAL_MS);
  const ULONGLONG start = GetTickCount64();
  uint8_t byte;
  do {
    PurgeAdapter();
  } while (AdapterRead(&byte, 1) == XFER_OK && GetTickCount64() - start < limitMs);
  SetAdapterTimeouts(TIMEOUT_NORMAL_MS, TIMEOUT_NORMAL_MS);
}
