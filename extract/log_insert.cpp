// Log lines of an extraction. Called on the worker: the insert is sent to the dialog's list box,
// and returns once the interface thread has carried it out.
#include <stdarg.h>
#include <stdio.h>

#include "../app/app.h"
#include "../app/resource.h"
#include "extract.h"

void LogInsert(HWND dialog, int position, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_textBuf, sizeof g_textBuf, format, args);
  va_end(args);
  SendDlgItemMessageA(dialog, IDC_LOG, LB_INSERTSTRING, (WPARAM)position, (LPARAM)g_textBuf);
}
