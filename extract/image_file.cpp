// The output image stream. A finished extraction is reported only for an image whose last bytes
// reached the file, so the final flush and the close are checked like every write.
#include "image_file.h"

int WriteToImage(FILE* image, const uint8_t* data, uint32_t length) {
  fwrite(data, 1, length, image);  // the count says less than the error indicator
  return !ferror(image);
}

int CloseImage(FILE* image) {
  int flushed = fflush(image) == 0;
  int closed = fclose(image) == 0;
  return flushed && closed;
}
