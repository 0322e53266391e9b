// Log lines of an extraction, formatted here and handed to the front end. Worker thread.
#include <stdarg.h>
#include <stdio.h>

#include "../front_end/front_end.h"
#include "extract.h"

void LogInsert(int position, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  LogLine(position, line);
}
