// Copying the log to the clipboard. Interface thread.
#pragma once
#include <windows.h>

// Makes the dialog's log list copy the whole log to the clipboard on Ctrl+C (or Ctrl+Insert) and
// from its right-click menu's "Copy All". Once, when the dialog is created.
void EnableLogCopy(HWND dialog);
