// A worker's log line: UTF-8 text, inserted into the main dialog's log list. Any thread: the
// insert is sent to the list, so on a worker it returns once the interface thread has carried it out.
#pragma once
#include <windows.h>

// Inserts a UTF-8 line into the log list at `position`, without g_textBuf and its 255 bytes, broken
// to the list's width as InsertWrappedLogLine does. Returns the number of list lines it took.
int LogInsertText(HWND dialog, int position, const char* utf8);
