// The adapter's FTDI chip through libftdi1 (linked as libftdi1.so.2). Opening detaches the kernel's
// ftdi_sio driver from the chip, as libftdi does.
//
// libftdi keeps its read buffer and its last error in the context, so one lock lets one libftdi
// call run at a time. FtdiRead is a loop of short calls: ftdi_read_data hands over what has come
// (after at most one period of the chip's latency timer when nothing has), and the loop goes on
// until the bytes are whole or the read time-out has run out, as D2XX's FT_Read does. Between two
// of its calls a purge or a write from the other thread goes first, so the stop command waits at
// most for one call of the read.
//
// libftdi has no call for its USB time-outs: they are its context's usb_write_timeout and
// usb_read_timeout. The write time-out goes there; libftdi's own 5 s read time-out stays, since the
// chip answers every read within its latency timer.
#include "platform/ftdi_device.h"

#include <ftdi.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVendor = 0x0403;
constexpr int kProduct = 0x6001;
// One read call asks for at most one of libftdi's USB transfers (16 KiB on Linux): while the
// console streams, libftdi goes on reading until it has what it was asked for.
constexpr uint32_t kReadSliceBytes = 16384;
// A write goes out one USB packet at a time: a packet goes whole or not at all, so a write that
// times out knows what it sent.
constexpr uint32_t kWritePacketBytes = 64;

enum OpenOutcome { OPENED, NOT_FOUND, NO_ACCESS, HELD, FAILED };

// ftdi_usb_open_dev's result in the terms of the user's box.
OpenOutcome OutcomeOf(int code) {
  if (code == 0) return OPENED;
  if (code == -4) return NO_ACCESS;  // libusb_open failed: the device node is not the user's
  if (code == -5) return HELD;       // its interface is claimed by another program or driver
  return FAILED;
}

// Lists the FTDI devices of the adapter's ids and opens the one with this serial. A device is
// opened only once its serial matched: any other (an Arduino's FT232R) is only asked its serial. A
// device this user may not open cannot tell its serial, so when no device matched and one could
// not be asked, that one may be the adapter without its udev rule.
OpenOutcome OpenBySerial(ftdi_context* context, const char* serial) {
  ftdi_device_list* devices = nullptr;
  if (ftdi_usb_find_all(context, &devices, kVendor, kProduct) < 0) return FAILED;
  OpenOutcome outcome = NOT_FOUND;
  for (ftdi_device_list* d = devices; d; d = d->next) {
    char found[128] = "";
    const int asked = ftdi_usb_get_strings(context, d->dev, nullptr, 0, nullptr, 0, found, sizeof found);
    if (asked == -4) outcome = NO_ACCESS;
    if (asked != 0 || strcmp(found, serial) != 0) continue;
    outcome = OutcomeOf(ftdi_usb_open_dev(context, d->dev));
    break;
  }
  ftdi_list_free(&devices);
  return outcome;
}

// The second line of the "Failed to open" box.
void DescribeOpenFailure(OpenOutcome outcome, ftdi_context* context, char* why, size_t whySize) {
  switch (outcome) {
    case NOT_FOUND:
      snprintf(why, whySize,
               "No Kavrel adapter is plugged in. Check the cable and plug the adapter straight into the PC (not "
               "through a hub), then try again.");
      return;
    case NO_ACCESS:
      snprintf(why, whySize,
               "The adapter cannot be opened by this user: the udev rule that gives it to the logged-in user is "
               "missing. Install the program's .deb package, or copy 60-kavrel.rules to /etc/udev/rules.d, as the "
               "section \"On Linux\" of the user guide explains; then unplug the adapter, plug it in again and try "
               "again.");
      return;
    case HELD:
      snprintf(why, whySize,
               "The adapter is in use by another program or driver. Close that program, unplug the adapter, plug it "
               "in again and try again.");
      return;
    default: {
      const char* text = ftdi_get_error_string(context);
      snprintf(why, whySize,
               "libftdi answered \"%s\". Unplug the adapter, plug it in again and try again.",
               text && *text ? text : "unknown error");
      return;
    }
  }
}

}  // namespace

struct FtdiDevice {
  ftdi_context* context;
  // One libftdi call at a time: the context holds its read buffer.
  std::mutex lock;
  // Calls from the thread that does not read, waiting for the lock: the read loop lets them go
  // first.
  std::atomic<int> waiting{0};
  std::atomic<uint32_t> readTimeoutMs{0};  // 0: no time-out, as D2XX's
};

namespace {

// Runs one libftdi call under the device's lock, ahead of the read loop's next call.
template <typename Call>
int Locked(FtdiDevice* device, Call call) {
  device->waiting.fetch_add(1);
  std::lock_guard<std::mutex> guard(device->lock);
  device->waiting.fetch_sub(1);
  return call(device->context);
}

}  // namespace

FtdiDevice* FtdiOpen(const char* serial, char* why, size_t whySize) {
  ftdi_context* context = ftdi_new();
  if (!context) {
    snprintf(why, whySize,
             "libftdi could not start the system's USB library (libusb). Unplug the adapter, plug it in again and "
             "try again.");
    return nullptr;
  }
  const OpenOutcome outcome = OpenBySerial(context, serial);
  if (outcome != OPENED) {
    DescribeOpenFailure(outcome, context, why, whySize);
    ftdi_free(context);
    return nullptr;
  }
  FtdiDevice* device = new (std::nothrow) FtdiDevice();
  if (!device) {
    snprintf(why, whySize, "Not enough memory.");
    ftdi_usb_close(context);
    ftdi_free(context);
    return nullptr;
  }
  device->context = context;
  return device;
}

int FtdiReset(FtdiDevice* device) {
  return Locked(device, [](ftdi_context* c) { return ftdi_usb_reset(c); }) == 0;
}

int FtdiSetTimeouts(FtdiDevice* device, uint32_t readMs, uint32_t writeMs) {
  device->readTimeoutMs.store(readMs);
  // libusb takes 0 as no time-out, as D2XX does.
  return Locked(device, [writeMs](ftdi_context* c) {
    c->usb_write_timeout = int(std::min<uint32_t>(writeMs, INT32_MAX));
    return 0;
  }) == 0;
}

int FtdiPurgeReceive(FtdiDevice* device) {
  return Locked(device, [](ftdi_context* c) { return ftdi_tciflush(c); }) == 0;
}

int FtdiPurgeTransmit(FtdiDevice* device) {
  return Locked(device, [](ftdi_context* c) { return ftdi_tcoflush(c); }) == 0;
}

int FtdiSetInTransferSize(FtdiDevice* device, uint32_t bytes) {
  return Locked(device, [bytes](ftdi_context* c) { return ftdi_read_data_set_chunksize(c, bytes); }) == 0;
}

int FtdiSetLatencyTimer(FtdiDevice* device, uint8_t ms) {
  return Locked(device, [ms](ftdi_context* c) { return ftdi_set_latency_timer(c, ms); }) == 0;
}

int FtdiRead(FtdiDevice* device, void* buffer, uint32_t length, uint32_t* got) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  const uint32_t timeoutMs = device->readTimeoutMs.load();
  const Clock::time_point start = Clock::now();
  *got = 0;
  while (*got < length) {
    while (device->waiting.load() != 0) std::this_thread::yield();  // the other thread's call first
    const Clock::time_point callStart = Clock::now();
    int n;
    {
      std::lock_guard<std::mutex> guard(device->lock);
      n = ftdi_read_data(device->context, bytes + *got, int(std::min(length - *got, kReadSliceBytes)));
    }
    if (n < 0) return 0;
    *got += uint32_t(n);
    if (*got == length) break;
    const Clock::time_point now = Clock::now();
    if (timeoutMs != 0 && now - start >= std::chrono::milliseconds(timeoutMs)) break;
    // libftdi waits for the chip's latency timer when nothing has come; should it ever answer at
    // once, the loop waits a little itself rather than spin.
    if (n == 0 && now - callStart < std::chrono::microseconds(500))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 1;
}

int FtdiWrite(FtdiDevice* device, const void* buffer, uint32_t length, uint32_t* sent) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  *sent = 0;
  return Locked(device, [&](ftdi_context* c) {
    const std::chrono::milliseconds timeout(c->usb_write_timeout);  // 0: none
    const Clock::time_point start = Clock::now();
    while (*sent < length) {
      const Clock::time_point packetStart = Clock::now();
      const int n = ftdi_write_data(c, bytes + *sent, int(std::min(length - *sent, kWritePacketBytes)));
      if (n < 0) {
        // libftdi reports a time-out as any failure; one that came once the time-out had run out
        // is the chip not taking the bytes: a short write, as D2XX reports it.
        return timeout.count() > 0 && Clock::now() - packetStart >= timeout ? 1 : 0;
      }
      *sent += uint32_t(n);
      if (timeout.count() > 0 && Clock::now() - start >= timeout) break;
    }
    return 1;
  });
}

void FtdiClose(FtdiDevice* device) {
  {
    std::lock_guard<std::mutex> guard(device->lock);
    ftdi_usb_close(device->context);
    ftdi_free(device->context);
  }
  delete device;
}
