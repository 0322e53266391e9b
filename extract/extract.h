// The extraction worker and the stop command: what the shell may use of the extraction.
#pragma once
#include <windows.h>
#include <atomic>

// Nonzero while the packet loop may go on. Set by the worker when the packet loop starts; cleared
// by RequestStop (interface thread) and by the worker when the save dialog is cancelled.
extern std::atomic<int> g_transferRunning;
// Nonzero when "Stop Extract" came during the current transfer. Cleared by the worker when the
// packet loop starts, set by RequestStop (interface thread), before it clears g_transferRunning.
extern std::atomic<int> g_stopRequested;

// Body of the extraction worker; the argument is the main dialog's handle. Ends its thread with
// exit code 1 on every path, after releasing everything and clearing g_workerActive.
DWORD WINAPI ExtractThread(LPVOID dialog);

// "Stop Extract": purges the adapter and sends BYTE_STOP. Interface thread. Returns 1 when the
// stop was sent, 0 when no adapter is connected (the user is told so).
int RequestStop(HWND dialog);

// Formats into g_textBuf and inserts the line into the log list at `position` (0 = top).
void LogInsert(HWND dialog, int position, const char* format, ...);
