// Writes the RVZ tests' GameCube disc as a raw image, for Dolphin's converter:
// make_test_disc OUT.iso BYTES        the test disc
// make_test_disc OUT.iso varied N     the disc of N blocks whose group table hardly compresses
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "test_disc.h"

int main(int argc, char** argv) {
  const bool varied = argc == 4 && strcmp(argv[2], "varied") == 0;
  if (argc != 3 && !varied) {
    fprintf(stderr, "usage: make_test_disc OUT.iso BYTES | make_test_disc OUT.iso varied BLOCKS\n");
    return 2;
  }
  std::vector<uint8_t> disc = varied ? MakeVariedDisc(uint32_t(strtoul(argv[3], nullptr, 0)))
                                     : MakeTestDisc(strtoull(argv[2], nullptr, 0));
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(disc.data(), 1, disc.size(), out) != disc.size() || fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
