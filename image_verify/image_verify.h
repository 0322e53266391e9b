// File > Verify Image...: checks an image file on disk against its dump record and Redump's DATs.
#pragma once
#include <windows.h>

// Body of the verification worker (StartWorker, WORKER_VERIFY); the argument is the main dialog's
// handle. Clears g_workerActive as its last act.
DWORD WINAPI VerifyImageThread(LPVOID dialog);
