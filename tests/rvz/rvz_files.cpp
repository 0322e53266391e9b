/*
 * Writes a byte vector into an RVZ file and reads any disc image back into a byte vector, so the
 * round-trip tests share one write path and one read path. WriteRvzFile opens the output, starts
 * the writer with the disc's full size, feeds it fixed-size pieces, then either finishes or
 * abandons the writer before closing the file. ReadImageFile pulls the image through a fixed
 * buffer until a read returns no bytes. WriteAndReadBack runs the two in order and stops at the
 * first failure.
 */
#include "rvz_files.h"

#include <stdio.h>

int WriteRvzFile(const std::string& path, const std::vector<uint8_t>& disc, const RvzSettings& settings,
                 ImageError* error, uint32_t pieceBytes) {
  FILE* file = CreateOutputFile(path.c_str());
  if (!file) {
    error->problem = IMAGE_SYSTEM_ERROR;
    return 0;
  }
  RvzWriter* writer = StartRvzWriter(file, disc.size(), settings, error);
  int ok = writer != nullptr;
  for (size_t at = 0; ok && at < disc.size(); at += pieceBytes) {
    // The last piece is whatever is left. For example, 0x41B234 bytes in pieces of 100000 gives 43
    // full pieces and a final one of 5460 bytes.
    uint32_t piece = disc.size() - at < pieceBytes ? uint32_t(disc.size() - at) : pieceBytes;
    ok = WriteRvz(writer, disc.data() + at, piece, error);
  }
  if (ok)
    ok = FinishRvzWriter(writer, error);
  else
    AbandonRvzWriter(writer);
  // The file is closed even after a failed write. If the close itself fails, the result becomes 0
  // but `error` is left as it was.
  return fclose(file) == 0 && ok;
}

int ReadImageFile(const std::string& path, std::vector<uint8_t>* disc, ImageInfo* info, ImageError* error) {
  disc->clear();
  DiscImage* image = OpenDiscImage(path.c_str(), true, info, error);
  if (!image) return 0;
  std::vector<uint8_t> buffer(300000);  // not a multiple of any chunk
  for (;;) {
    uint32_t got = 0;
    if (!ReadDiscImage(image, buffer.data(), uint32_t(buffer.size()), &got, error)) {
      CloseDiscImage(image);
      return 0;
    }
    // A successful read that returns zero bytes marks the end of the disc.
    if (got == 0) break;
    disc->insert(disc->end(), buffer.begin(), buffer.begin() + got);
  }
  CloseDiscImage(image);
  return 1;
}

int WriteAndReadBack(const std::string& path, const std::vector<uint8_t>& disc, const RvzSettings& settings,
                     std::vector<uint8_t>* back, ImageInfo* info, ImageError* error) {
  return WriteRvzFile(path, disc, settings, error) && ReadImageFile(path, back, info, error);
}
