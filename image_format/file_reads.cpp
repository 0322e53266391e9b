/*
 * Seeks once and then reads in a loop, because a single platform read may return fewer bytes than
 * asked for; every failure is reported through the shared error helpers.
 */
#include "file_reads.h"

#include "image_errors.h"

int ReadExactly(InputFile* file, uint64_t offset, uint8_t* buffer, uint32_t length, ImageError* error) {
  SystemError systemError = 0;
  if (!SeekInputFile(file, offset, &systemError)) return SystemFailed(error, systemError);
  uint32_t done = 0;
  while (done < length) {
    uint32_t got = 0;
    if (!ReadInputFile(file, buffer + done, length - done, &got, &systemError)) return SystemFailed(error, systemError);
    // A read of zero bytes before `length` is reached means the file has ended. For example,
    // offset 0x100 with 8 bytes already read reports 0x108.
    if (got == 0) return Damaged(error, "the file ends at offset " + HexOffset(offset + done) + ", before its data does");
    done += got;
  }
  return 1;
}
