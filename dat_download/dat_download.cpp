// The download worker.
#include "dat_download.h"

#include "../app/app.h"

DWORD WINAPI DatDownloadThread(LPVOID) {
  g_workerActive.store(0);
  return 1;
}
