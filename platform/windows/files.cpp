// A stream forced to the device.
#include "force_to_disk.h"

#include <io.h>
#include <windows.h>

int ForceToDisk(FILE* file) {
  if (fflush(file) != 0) return 0;
  HANDLE handle = (HANDLE)_get_osfhandle(_fileno(file));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}
