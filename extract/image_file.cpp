// The output image stream. A finished extraction is reported only for an image whose bytes are on
// the disk: the final flush, the device flush and the close are checked like every write.
#include "image_file.h"

#include "../platform/files.h"

int WriteToImage(FILE* image, const uint8_t* data, uint32_t length) {
  fwrite(data, 1, length, image);  // the count says less than the error indicator
  return !ferror(image);
}

int CloseImage(FILE* image) {
  // The system's write cache may hold seconds of the image: a power cut or a pulled drive after
  // "finished" would leave a short image that everything calls good.
  int onDisk = ForceToDisk(image);
  int closed = fclose(image) == 0;
  return onDisk && closed;
}
