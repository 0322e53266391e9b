// File > Get Redump DATs...: downloads Redump's GameCube and Wii DATs and installs them where the
// Redump check reads them.
#pragma once
#include <windows.h>

// Body of the download worker (StartWorker, WORKER_DATS); the argument is the main dialog's handle.
// Clears g_workerActive as its last act.
DWORD WINAPI DatDownloadThread(LPVOID dialog);
