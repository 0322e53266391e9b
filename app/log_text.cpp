// A worker's log line in UTF-8.
#include "log_text.h"

#include "log_view.h"

int LogInsertText(HWND dialog, int position, const char* utf8) {
  // Wide, so that a title in any script shows as it is, whatever the system's code page.
  wchar_t line[512];
  if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, line, sizeof line / sizeof line[0])) return 0;
  return InsertWrappedLogLine(dialog, position, line);
}
