// The output image stream: buffered binary writes, only ever appended to. Worker thread.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Writes `length` bytes in one buffered write; 0 when the stream reports an error.
int WriteToImage(FILE* image, const uint8_t* data, uint32_t length);
// Flushes the stream's buffer and waits until the system has written the file's data to the
// device; 1 when both succeeded. Can take seconds for a large file on a slow drive.
int ForceToDisk(FILE* file);
// Forces the image to the disk and closes the stream; 1 only when every step succeeded, that is
// when every byte written is on the device. The stream is gone afterwards in either case.
int CloseImage(FILE* image);
