// The output image stream: buffered binary writes, only ever appended to. Worker thread.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Writes `length` bytes in one buffered write; 0 when the stream reports an error.
int WriteToImage(FILE* image, const uint8_t* data, uint32_t length);
// Forces the image to the disk and closes the stream; 1 only when every step succeeded, that is
// when every byte written is on the device. The stream is gone afterwards in either case.
int CloseImage(FILE* image);
