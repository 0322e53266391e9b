// The libftdi1 functions the Linux program calls, played by the simulated device (sim_device.h),
// as a libftdi1.so.2 that the program's dynamic link finds before the system's (LD_LIBRARY_PATH).
// The types and the context's layout are libftdi's own header's, so a program built against the
// real library runs on this one unchanged. As in libftdi, the context holds the open device in
// usb_dev, its USB time-outs in usb_read_timeout and usb_write_timeout, and its last error in
// error_str; failures return libftdi's codes with libftdi's texts.
//
// The bus holds the adapter and the `others=` devices of the same ids. ftdi_read_data answers as
// libftdi's does: what has come, up to the size asked, after at most one period of the chip's
// latency timer when nothing has; it never waits for the whole request. Each call takes the
// device's lock for its whole run; a read gives it up while it waits.
#include <ftdi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "sim_device.h"
#include "sim_record.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kVendor = 0x0403;
constexpr int kProduct = 0x6001;
// libftdi reads in transfers of at most 16 KiB on Linux, whatever size it is asked for.
constexpr unsigned kLargestChunk = 16384;
// libftdi's code for a read or write on a context with no device.
constexpr int kUnavailable = -666;

// A device on the simulated bus; its address is the libusb_device libftdi hands out.
struct BusDevice {
  std::string serial;
  bool adapter;  // the simulated adapter; the others can only be listed and asked their serial
  bool locked;   // this user may not open it
};

// Made on the first listing, from the configuration; lock held.
std::deque<BusDevice>& Bus() {
  static std::deque<BusDevice> bus;
  static bool made = false;
  if (!made) {
    made = true;
    const SimConfig& config = TheSimDevice().Config();
    for (const OtherDevice& other : config.others) bus.push_back({other.serial, false, other.locked});
    if (!config.absent && config.openError != kOpenNotFound)
      bus.push_back({config.serial, true, config.openError == kOpenNoAccess});
  }
  return bus;
}

BusDevice* DeviceOf(libusb_device* dev) { return reinterpret_cast<BusDevice*>(dev); }

SimHandle HandleOf(const ftdi_context* ftdi) { return reinterpret_cast<SimHandle>(ftdi->usb_dev); }

// libftdi's way out of a failed call: the text stays in the context.
int Fail(ftdi_context* ftdi, int code, const char* text) {
  if (ftdi) ftdi->error_str = text;
  return code;
}

// Admits a call on the context's open device: 0, or the code the call returns at once.
int Admit(ftdi_context* ftdi, const char* call, int unavailable, int failed, const char* failedText) {
  const Admission admission = TheSimDevice().Admit(call, ftdi ? HandleOf(ftdi) : 0);
  if (admission == Admission::BadHandle) return Fail(ftdi, unavailable, "USB device unavailable");
  if (admission == Admission::Injected) return Fail(ftdi, failed, failedText);
  return 0;
}

// ftdi_usb_open_dev's failure for `open_error=N`, in libftdi's words.
const char* OpenErrorText(int code) {
  switch (code) {
    case kOpenNoAccess: return "libusb_open() failed";
    case kOpenClaimed: return "unable to claim usb device. Make sure the default FTDI driver is not in use";
    case -6: return "ftdi_usb_reset failed";
    case -7: return "set baudrate failed";
    case -11: return "libusb_detach_kernel_driver () failed";
    default: return "libusb_set_configuration() failed";
  }
}

}  // namespace

SIM_EXPORT ftdi_context* ftdi_new(void) {
  TheSimDevice().Start();
  ftdi_context* ftdi = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
  if (!ftdi) return nullptr;
  // libftdi's defaults after ftdi_init (the rest are zero).
  ftdi->usb_read_timeout = 5000;
  ftdi->usb_write_timeout = 5000;
  ftdi->type = TYPE_BM;
  ftdi->baudrate = -1;
  ftdi->readbuffer_chunksize = 4096;
  ftdi->writebuffer_chunksize = 4096;
  ftdi->index = INTERFACE_A;
  ftdi->in_ep = 0x02;
  ftdi->out_ep = 0x81;
  ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
  return ftdi;
}

SIM_EXPORT void ftdi_free(ftdi_context* ftdi) {
  if (!ftdi) return;
  SimDevice& d = TheSimDevice();
  bool closed = false;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    if (ftdi->usb_dev && HandleOf(ftdi) == d.OpenHandle()) {  // as libftdi, freeing closes
      d.Close(HandleOf(ftdi));
      closed = true;
    }
  }
  if (closed) RecordLine("ftdi_free closed the device");
  std::free(ftdi);
}

SIM_EXPORT const char* ftdi_get_error_string(ftdi_context* ftdi) { return ftdi ? ftdi->error_str : ""; }

SIM_EXPORT int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product) {
  SimDevice& d = TheSimDevice();
  d.Start();
  int count = 0;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    *devlist = nullptr;
    ftdi_device_list** end = devlist;
    // Vendor and product 0 list every FTDI chip of libftdi's default ids, the adapter's among them.
    const bool match = (vendor == kVendor && product == kProduct) || (vendor == 0 && product == 0);
    if (d.AdmitUnbound("ftdi_usb_find_all") != Admission::Ok) {
      count = Fail(ftdi, -5, "libusb_get_device_list() failed");
    } else if (match) {
      for (BusDevice& device : Bus()) {
        ftdi_device_list* node = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
        if (!node) {
          count = Fail(ftdi, -3, "out of memory");
          break;
        }
        node->dev = reinterpret_cast<libusb_device*>(&device);
        *end = node;
        end = &node->next;
        ++count;
      }
    }
  }
  RecordLine("ftdi_usb_find_all %04x %04x -> %d", unsigned(vendor), unsigned(product), count);
  return count;
}

SIM_EXPORT void ftdi_list_free(ftdi_device_list** devlist) {
  if (!devlist) return;
  for (ftdi_device_list* node = *devlist; node;) {
    ftdi_device_list* next = node->next;
    std::free(node);
    node = next;
  }
  *devlist = nullptr;
}

SIM_EXPORT int ftdi_usb_get_strings(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                                    char* description, int desc_len, char* serial, int serial_len) {
  SimDevice& d = TheSimDevice();
  d.Start();
  if (!ftdi || !dev) return -1;
  const BusDevice* device = DeviceOf(dev);
  int result = 0;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    if (d.AdmitUnbound("ftdi_usb_get_strings") != Admission::Ok || device->locked) {
      // The strings are asked through an open device: one this user may not open tells nothing.
      result = Fail(ftdi, -4, "libusb_open() failed");
    } else {
      auto copy = [](char* out, int size, const char* text) {
        if (!out || size <= 0) return;
        std::strncpy(out, text, size_t(size) - 1);
        out[size - 1] = 0;
      };
      copy(manufacturer, mnf_len, "FTDI");
      copy(description, desc_len, "USB FIFO");
      copy(serial, serial_len, device->serial.c_str());
    }
  }
  if (result == 0)
    RecordLine("ftdi_usb_get_strings -> 0 serial=%s", device->serial.c_str());
  else
    RecordLine("ftdi_usb_get_strings -> %d", result);
  return result;
}

SIM_EXPORT int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
  SimDevice& d = TheSimDevice();
  d.Start();
  if (!ftdi) return -8;
  const BusDevice* device = DeviceOf(dev);
  int result = 0;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    const int openError = d.Config().openError;
    if (d.AdmitUnbound("ftdi_usb_open_dev") != Admission::Ok) {
      result = Fail(ftdi, -6, "ftdi_usb_reset failed");
    } else if (!device || !device->adapter) {
      // The program must never take another FTDI device on the bus.
      RecordLine("VIOLATION open-other-device %s", device ? device->serial.c_str() : "-");
      result = Fail(ftdi, kOpenClaimed, OpenErrorText(kOpenClaimed));
    } else if (device->locked) {
      result = Fail(ftdi, kOpenNoAccess, OpenErrorText(kOpenNoAccess));
    } else if (openError != 0) {
      result = Fail(ftdi, openError, OpenErrorText(openError));
    } else if (d.IsOpen() || ftdi->usb_dev) {  // its interface is claimed already
      result = Fail(ftdi, kOpenClaimed, OpenErrorText(kOpenClaimed));
    } else {
      ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(d.Open());
      ftdi->type = TYPE_R;
      ftdi->max_packet_size = 64;
    }
  }
  RecordLine("ftdi_usb_open_dev %s -> %d", device ? device->serial.c_str() : "-", result);
  return result;
}

SIM_EXPORT int ftdi_usb_close(ftdi_context* ftdi) {
  SimDevice& d = TheSimDevice();
  d.Start();
  if (!ftdi) return -3;
  if (!ftdi->usb_dev) return 0;  // nothing open: nothing to do, as in libftdi
  if (d.Config().closeDelayMs)  // a driver slow to let go
    std::this_thread::sleep_for(std::chrono::milliseconds(d.Config().closeDelayMs));
  int result;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    const Admission admission = d.Admit("ftdi_usb_close", HandleOf(ftdi));
    // As libftdi, the device is closed even when releasing its interface failed.
    if (admission != Admission::BadHandle) d.Close(HandleOf(ftdi));
    ftdi->usb_dev = nullptr;
    result = admission == Admission::Ok ? 0 : Fail(ftdi, -1, "usb_release failed");
  }
  RecordLine("ftdi_usb_close -> %d", result);
  return result;
}

SIM_EXPORT int ftdi_usb_reset(ftdi_context* ftdi) {
  SimDevice& d = TheSimDevice();
  d.Start();
  int result;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    result = Admit(ftdi, "ftdi_usb_reset", -2, -1, "FTDI reset failed");
    if (result == 0) d.PurgeReceive();
  }
  RecordLine("ftdi_usb_reset -> %d", result);
  return result;
}

SIM_EXPORT int ftdi_tciflush(ftdi_context* ftdi) {
  SimDevice& d = TheSimDevice();
  d.Start();
  int result;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    result = Admit(ftdi, "ftdi_tciflush", -2, -1, "FTDI purge of RX buffer failed");
    // A read waiting meanwhile keeps waiting, now for bytes that arrive after the purge.
    if (result == 0) d.PurgeReceive();
  }
  RecordLine("ftdi_tciflush -> %d", result);
  return result;
}

SIM_EXPORT int ftdi_tcoflush(ftdi_context* ftdi) {
  SimDevice& d = TheSimDevice();
  d.Start();
  int result;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    result = Admit(ftdi, "ftdi_tcoflush", -2, -1, "FTDI purge of TX buffer failed");
    if (result == 0) d.PurgeTransmit();
  }
  RecordLine("ftdi_tcoflush -> %d", result);
  return result;
}

SIM_EXPORT int ftdi_read_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
  SimDevice& d = TheSimDevice();
  d.Start();
  if (!ftdi) return -1;
  int result = 0;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    if (d.AdmitUnbound("ftdi_read_data_set_chunksize") != Admission::Ok)
      result = Fail(ftdi, -1, "out of memory for readbuffer");
    else
      ftdi->readbuffer_chunksize = chunksize < kLargestChunk ? chunksize : kLargestChunk;
  }
  RecordLine("ftdi_read_data_set_chunksize %u -> %d", chunksize, result);
  return result;
}

SIM_EXPORT int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
  SimDevice& d = TheSimDevice();
  d.Start();
  int result;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    if (latency < 1) {
      result = Fail(ftdi, -1, "latency out of range. Only valid for 1-255");
    } else {
      result = Admit(ftdi, "ftdi_set_latency_timer", -2, -3, "unable to set latency timer");
      if (result == 0) d.SetLatencyTimer(latency);
    }
  }
  RecordLine("ftdi_set_latency_timer %u -> %d", unsigned(latency), result);
  return result;
}

SIM_EXPORT int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
  SimDevice& d = TheSimDevice();
  d.Start();
  size_t taken = 0;
  int result;
  {
    std::unique_lock<std::mutex> lk(d.Lock());
    result = Admit(ftdi, "ftdi_read_data", kUnavailable, -1, "usb bulk read failed");
    if (result == 0 && size > 0) {
      // The chip answers a read at once when it holds bytes, else when its latency timer runs out.
      const ReadEnd end =
          d.Read(lk, "ftdi_read_data", HandleOf(ftdi), buf, size_t(size), 1, d.LatencyTimer(), &taken);
      result = end == ReadEnd::Ok ? int(taken) : Fail(ftdi, -1, "usb bulk read failed");
    }
  }
  // Reads that found nothing are the program polling: no line. `record=off` leaves out the data.
  if (result < 0 || (result > 0 && d.Config().recordPackets)) RecordLine("ftdi_read_data %d -> %d", size, result);
  return result;
}

SIM_EXPORT int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
  SimDevice& d = TheSimDevice();
  d.Start();
  size_t done = 0;
  bool ack = false;
  int result;
  int timeoutMs = 0;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    result = Admit(ftdi, "ftdi_write_data", kUnavailable, -1, "usb bulk write failed");
    if (result == 0 && size > 0) {
      const WriteEnd end = d.Write(buf, size_t(size), &done, &ack);
      result = end == WriteEnd::Ok ? int(done) : Fail(ftdi, -1, "usb bulk write failed");
      if (end == WriteEnd::TimedOut) timeoutMs = ftdi->usb_write_timeout;
    }
  }
  // libusb gives up on a transfer the chip never takes once the context's write time-out has run
  // out, and libftdi reports that as any other failure.
  if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
  if (!d.Config().recordPackets && size == 1 && ack && result == 1) return result;
  if (size == 1)
    RecordLine("ftdi_write_data %02x -> %d", buf[0], result);
  else
    RecordLine("ftdi_write_data len=%d -> %d", size, result);
  return result;
}
