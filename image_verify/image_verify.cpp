// The verification worker.
#include "image_verify.h"

#include "../app/app.h"

DWORD WINAPI VerifyImageThread(LPVOID) {
  g_workerActive.store(0);
  return 1;
}
