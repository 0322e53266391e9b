// The log list as the user sees it. Any thread: the inserts are sent to the list, so on the worker
// they return once the interface thread has carried them out.
#pragma once
#include <windows.h>

#include <string>

// Inserts `line` into the log list at `position`. The list has no horizontal scroll bar, so a line
// wider than the list is broken into pieces (after spaces where it can); every piece after the
// first starts with four spaces, and the pieces without them make the line. Returns the number of
// list lines it took.
int InsertWrappedLogLine(HWND dialog, int position, const wchar_t* line);
// The width in pixels a piece may take in a list whose client area is `listWidth` pixels wide, at
// `dpi`: what the scroll bar and a margin of that scale leave.
int LogPieceWidth(int listWidth, UINT dpi);

// The log's lines as they were written, top to bottom, CRLF between them: each wrapped line put
// together again from its pieces (a line that landed between them follows it). "" when the log is
// empty. Interface thread.
std::wstring LogText(HWND dialog);
