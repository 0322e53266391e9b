// The system stays awake while the calling thread asks it to (SetThreadExecutionState holds per
// thread): the worker takes and lets go on its own thread.
#include "platform/wake_lock.h"

#include <windows.h>

void KeepSystemAwake(const char*) { SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }

void LetSystemSleep() { SetThreadExecutionState(ES_CONTINUOUS); }
