// The D2XX functions the Windows program binds at run time (ftd2xx.dll), played by the simulated
// device (sim_device.h). Each call takes the device's lock for its whole run; FT_Read gives it up
// while it waits, as FT_Read waits: until every byte asked for has come or the read time-out has
// run out.
#include <windows.h>

#include <cstdint>
#include <mutex>

#include "disc_content.h"
#include "sim_device.h"
#include "sim_record.h"

typedef void* FT_HANDLE;
typedef ULONG FT_STATUS;

namespace {

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_IO_ERROR = 4;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
constexpr DWORD kOpenBySerialNumber = 1;
constexpr ULONG kPurgeRx = 1;
constexpr ULONG kPurgeTx = 2;

SimHandle HandleOf(FT_HANDLE h) { return reinterpret_cast<SimHandle>(h); }

// The status of a call the device did not admit: an injected failure is an I/O error.
FT_STATUS Refusal(Admission admission) {
  return admission == Admission::BadHandle ? FT_INVALID_HANDLE : FT_IO_ERROR;
}

// Starts the device and admits the call: FT_OK, or the status the call returns at once.
FT_STATUS Admit(const char* call, FT_HANDLE h) {
  const Admission admission = TheSimDevice().Admit(call, HandleOf(h));
  return admission == Admission::Ok ? FT_OK : Refusal(admission);
}

}  // namespace

extern "C" {

FT_STATUS WINAPI FT_OpenEx(PVOID arg, DWORD flags, FT_HANDLE* handle) {
  SimDevice& d = TheSimDevice();
  d.Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    const SimConfig& config = d.Config();
    status = d.AdmitUnbound("FT_OpenEx") == Admission::Ok ? FT_OK : FT_DEVICE_NOT_FOUND;
    if (status == FT_OK && handle == nullptr) status = FT_INVALID_PARAMETER;
    if (status == FT_OK && config.openStatus != kUnset) status = FT_STATUS(config.openStatus);
    if (status == FT_OK && (config.absent || flags != kOpenBySerialNumber || arg == nullptr ||
                            config.serial != static_cast<const char*>(arg) || d.IsOpen()))
      status = FT_DEVICE_NOT_FOUND;
    if (status == FT_OK) *handle = reinterpret_cast<FT_HANDLE>(d.Open());
  }
  const char* serial = flags == kOpenBySerialNumber && arg ? static_cast<const char*>(arg) : "-";
  RecordLine("FT_OpenEx %s %lu -> %lu", serial, flags, status);
  return status;
}

FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE h) {
  SimDevice& d = TheSimDevice();
  d.Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_ResetDevice", h);
    if (status == FT_OK) d.PurgeReceive();
  }
  RecordLine("FT_ResetDevice -> %lu", status);
  return status;
}

FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE h, ULONG readMs, ULONG writeMs) {
  SimDevice& d = TheSimDevice();
  d.Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_SetTimeouts", h);
    if (status == FT_OK) d.SetReadTimeout(readMs);  // writes never wait here
  }
  RecordLine("FT_SetTimeouts %lu %lu -> %lu", readMs, writeMs, status);
  return status;
}

FT_STATUS WINAPI FT_Purge(FT_HANDLE h, ULONG mask) {
  SimDevice& d = TheSimDevice();
  d.Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_Purge", h);
    // A read waiting meanwhile keeps waiting, now for bytes that arrive after the purge.
    if (status == FT_OK && (mask & kPurgeRx)) d.PurgeReceive();
    if (status == FT_OK && (mask & kPurgeTx)) d.PurgeTransmit();
  }
  RecordLine("FT_Purge %lu -> %lu", mask, status);
  return status;
}

FT_STATUS WINAPI FT_SetUSBParameters(FT_HANDLE h, ULONG inSize, ULONG outSize) {
  SimDevice& d = TheSimDevice();
  d.Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_SetUSBParameters", h);
    auto valid = [](ULONG size) { return size == 0 || (size % 64 == 0 && size <= 65536); };
    if (status == FT_OK && !(valid(inSize) && valid(outSize))) status = FT_INVALID_PARAMETER;
  }
  RecordLine("FT_SetUSBParameters %lu %lu -> %lu", inSize, outSize, status);
  return status;
}

FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE h, UCHAR ms) {
  SimDevice& d = TheSimDevice();
  d.Start();
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_SetLatencyTimer", h);
    if (status == FT_OK && ms < 2) status = FT_INVALID_PARAMETER;
    if (status == FT_OK) d.SetLatencyTimer(ms);
  }
  RecordLine("FT_SetLatencyTimer %u -> %lu", unsigned(ms), status);
  return status;
}

FT_STATUS WINAPI FT_Read(FT_HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD got) {
  SimDevice& d = TheSimDevice();
  d.Start();
  size_t taken = 0;
  FT_STATUS status;
  {
    std::unique_lock<std::mutex> lk(d.Lock());
    status = Admit("FT_Read", h);
    if (status == FT_OK) {
      const int64_t waitMs = d.ReadTimeout() ? int64_t(d.ReadTimeout()) : -1;  // 0: no time-out
      const ReadEnd end =
          d.Read(lk, "FT_Read", HandleOf(h), static_cast<uint8_t*>(buffer), toRead, toRead, waitMs, &taken);
      if (end != ReadEnd::Ok) status = FT_IO_ERROR;
    }
  }
  if (got) *got = DWORD(taken);
  if (d.Config().recordPackets || toRead != kDiscPacketBytes)
    RecordLine("FT_Read %lu -> %lu got=%lu", toRead, status, DWORD(taken));
  return status;
}

FT_STATUS WINAPI FT_Write(FT_HANDLE h, LPVOID buffer, DWORD toWrite, LPDWORD sent) {
  SimDevice& d = TheSimDevice();
  d.Start();
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  bool ack = false;
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_Write", h);
    // A write that times out returns FT_OK with nothing sent.
    if (status == FT_OK && d.Write(bytes, toWrite, &done, &ack) == WriteEnd::Failed) status = FT_IO_ERROR;
  }
  if (sent) *sent = DWORD(done);
  const bool quiet = !d.Config().recordPackets && toWrite == 1 && ack;
  if (quiet && done == toWrite) return status;
  if (toWrite == 1)
    RecordLine("FT_Write %02x -> %lu sent=%lu", bytes[0], status, DWORD(done));
  else
    RecordLine("FT_Write len=%lu -> %lu sent=%lu", toWrite, status, DWORD(done));
  return status;
}

FT_STATUS WINAPI FT_Close(FT_HANDLE h) {
  SimDevice& d = TheSimDevice();
  d.Start();
  if (d.Config().closeDelayMs) Sleep(d.Config().closeDelayMs);  // a driver slow to let go
  FT_STATUS status;
  {
    std::lock_guard<std::mutex> guard(d.Lock());
    status = Admit("FT_Close", h);
    if (status == FT_OK) d.Close(HandleOf(h));
  }
  RecordLine("FT_Close -> %lu", status);
  return status;
}

}  // extern "C"
