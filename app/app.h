// The application shell: what the adapter link and the extraction worker may use of it.
// Everything here belongs to the interface thread unless a comment says otherwise.
#pragma once
#include <windows.h>
#include <atomic>

#include "version.h"

// The tool's name and version, as its dump records name it.
constexpr char APP_NAME[] = KAVREL_NAME_TEXT;
constexpr char APP_VERSION[] = KAVREL_VERSION_TEXT;

// Main dialog handle. Written once by WinMain before the dialog is shown; read by both threads
// (owner of the adapter link's message boxes).
extern HWND g_mainDlg;

// Nonzero once a Connect succeeded; never cleared. Written by the interface thread (Connect),
// read by both threads.
extern std::atomic<int> g_connected;

// Nonzero while a worker exists (an extraction, a verification or a download: worker.h). Set by the
// interface thread (StartWorker), cleared by the worker as its last act.
extern std::atomic<int> g_workerActive;

// Nonzero once ShutdownApp has run: the process is ending. Set by either thread, read by both;
// the worker then shows no further boxes, since they would vanish with the process.
extern std::atomic<int> g_appEnding;

// One text buffer for the status label and the log lines. The interface thread formats into it
// only on a Connect while not connected; the worker only after it found the adapter connected,
// so the two never use it at the same time.
constexpr int TEXT_BUF_SIZE = 256;
extern char g_textBuf[TEXT_BUF_SIZE];

// Private message that ShutdownApp posts to the dialog when it runs off the interface thread;
// the dialog turns it into the quit message of the interface thread's loop.
constexpr UINT WM_APP_QUIT = WM_APP + 1;

// Closes the adapter (at most once in the process) and ends the interface thread's message loop
// with quit code 0. Any thread; returns to its caller.
void ShutdownApp();

INT_PTR CALLBACK MainDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
