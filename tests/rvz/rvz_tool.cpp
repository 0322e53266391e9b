// The format's code from a command line, for the tests with Dolphin:
//   rvz_tool read IMAGE OUT.iso             the disc's bytes out of an .iso or an .rvz
//   rvz_tool write IN.iso OUT.rvz CHUNK LEVEL   an RVZ of a raw image
// On a failure it prints the problem's name and text and exits 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "image_format/disc_image.h"
#include "image_format/rvz_writer.h"

static const char* ProblemName(ImageProblem problem) {
  switch (problem) {
    case IMAGE_OK: return "ok";
    case IMAGE_SYSTEM_ERROR: return "system error";
    case IMAGE_DAMAGED: return "damaged";
    case IMAGE_UNSUPPORTED: return "unsupported";
    case IMAGE_NO_MEMORY: return "no memory";
  }
  return "?";
}

static int Failed(const ImageError& error) {
  fprintf(stderr, "%s: %s\n", ProblemName(error.problem), error.text.c_str());
  return 1;
}

static int Copy(const char* in, FILE* out, RvzWriter* writer) {
  ImageInfo info;
  ImageError error;
  DiscImage* image = OpenDiscImage(in, true, &info, &error);
  if (!image) return Failed(error);
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    uint32_t got = 0;
    if (!ReadDiscImage(image, buffer.data(), uint32_t(buffer.size()), &got, &error)) {
      CloseDiscImage(image);
      AbandonRvzWriter(writer);
      return Failed(error);
    }
    if (got == 0) break;
    if (writer ? !WriteRvz(writer, buffer.data(), got, &error) : fwrite(buffer.data(), 1, got, out) != got) {
      CloseDiscImage(image);
      AbandonRvzWriter(writer);
      return writer ? Failed(error) : (perror("write"), 1);
    }
  }
  CloseDiscImage(image);
  if (writer && !FinishRvzWriter(writer, &error)) return Failed(error);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "read") == 0) {
    FILE* out = fopen(argv[3], "wb");
    if (!out) return perror(argv[3]), 1;
    int status = Copy(argv[2], out, nullptr);
    return fclose(out) != 0 ? 1 : status;
  }
  if (argc == 6 && strcmp(argv[1], "write") == 0) {
    ImageInfo info;
    ImageError error;
    DiscImage* image = OpenDiscImage(argv[2], true, &info, &error);
    if (!image) return Failed(error);
    CloseDiscImage(image);
    RvzSettings settings;
    settings.chunkBytes = uint32_t(strtoul(argv[4], nullptr, 0));
    settings.level = atoi(argv[5]);
    FILE* out = fopen(argv[3], "wb");
    if (!out) return perror(argv[3]), 1;
    RvzWriter* writer = StartRvzWriter(out, info.discBytes, settings, &error);
    int status = writer ? Copy(argv[2], out, writer) : Failed(error);
    return fclose(out) != 0 ? 1 : status;
  }
  fprintf(stderr, "usage: rvz_tool read IMAGE OUT.iso | rvz_tool write IN.iso OUT.rvz CHUNK LEVEL\n");
  return 2;
}
