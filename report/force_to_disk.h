// A file's bytes on the device, not in the system's write cache: for the image of an extraction
// and the record beside it. Worker thread.
#pragma once
#include <stdio.h>

// Flushes the stream's buffer and waits until the system has written the file's data to the
// device; 1 when both succeeded. Can take seconds for a large file on a slow drive.
int ForceToDisk(FILE* file);
