// The USB adapter's FTDI chip as the system's library reaches it: FTDI's D2XX on Windows
// (ftd2xx.dll, bound at run time), libftdi1 on Linux. The adapter link (adapter/) is the only
// caller; it keeps the handle's life (who may close it while another thread is inside a call).
//
// Threads: FtdiOpen on the thread that connects. FtdiRead on the worker; FtdiPurge, FtdiWrite and
// FtdiSetTimeouts from either thread, also while a read is pending on the other.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct FtdiDevice;

// Opens the one FTDI device with this serial number, and no other. Null on failure, with the
// second line of the "Failed to open" box in `why`: what went wrong, in the system's terms, and
// what the user can do.
FtdiDevice* FtdiOpen(const char* serial, char* why, size_t whySize);
// Each 1 on success, 0 on failure.
int FtdiReset(FtdiDevice* device);
int FtdiSetTimeouts(FtdiDevice* device, uint32_t readMs, uint32_t writeMs);
int FtdiPurgeReceive(FtdiDevice* device);
int FtdiPurgeTransmit(FtdiDevice* device);
// The size of USB transfers from the chip to the PC, in bytes (64 to 65536).
int FtdiSetInTransferSize(FtdiDevice* device, uint32_t bytes);
// Optional: old chips and libraries have a fixed timer; 0 then, and the link works as before.
int FtdiSetLatencyTimer(FtdiDevice* device, uint8_t ms);
// Reads until `length` bytes have come or the read time-out has run out: 1 with the count in
// `got` (less than `length` after a time-out), 0 on a device error.
int FtdiRead(FtdiDevice* device, void* buffer, uint32_t length, uint32_t* got);
// Writes `length` bytes within the write time-out: 1 with the count in `sent`, 0 on a device error.
int FtdiWrite(FtdiDevice* device, const void* buffer, uint32_t length, uint32_t* sent);
// Closes the device; the handle is invalid afterwards. No call may be in flight on it.
void FtdiClose(FtdiDevice* device);
