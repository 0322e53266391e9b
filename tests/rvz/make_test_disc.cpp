// Writes the RVZ tests' GameCube disc as a raw image, for Dolphin's converter:
// make_test_disc OUT.iso BYTES
#include <stdio.h>
#include <stdlib.h>

#include "test_disc.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_test_disc OUT.iso BYTES\n");
    return 2;
  }
  std::vector<uint8_t> disc = MakeTestDisc(strtoull(argv[2], nullptr, 0));
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(disc.data(), 1, disc.size(), out) != disc.size() || fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
