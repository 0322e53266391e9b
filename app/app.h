// The application shell: the main window and the few globals of the interface thread.
// Everything here belongs to the interface thread unless a comment says otherwise.
#pragma once
#include <windows.h>

#include "../front_end/front_end.h"

// Main dialog handle. Written once by WinMain before the dialog is shown; read by every thread
// (owner of the owned boxes, target of the front end's posted messages).
extern HWND g_mainDlg;

// The status label's text buffer (Connect). Interface thread.
constexpr int TEXT_BUF_SIZE = 256;
extern char g_textBuf[TEXT_BUF_SIZE];

// Private message that ShutdownApp posts to the dialog when it runs off the interface thread;
// the dialog turns it into the quit message of the interface thread's loop.
constexpr UINT WM_APP_QUIT = WM_APP + 1;

// Closes the adapter (at most once in the process) and ends the interface thread's message loop
// with quit code 0. Any thread; returns to its caller.
void ShutdownApp();

INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The window's front end: the workers' lines go into the log list, their progress to the bar and
// the text, their boxes on the screen (window_front_end.cpp).
extern const FrontEnd kWindowFrontEnd;
