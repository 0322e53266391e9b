// The pieces of a verification, timed apart for scripts/bench-verify.sh: prints figures, checks no
// speed. Native Linux; built with the native build (target verify_bench), never run by ctest.
//
//   verify_bench memory   the GameCube image's bytes (sim/disc_content.h, the simulator's disc) made
//                         in memory, then hashed in pieces of the verification's read size with the
//                         program's own hashes (verify/checksums.h): the three side by side, each on
//                         a thread of its own and nothing else running, the least the verification's
//                         hashing threads can take here; each hash alone on one thread; and the
//                         program's hashing ring (verify/hash_pipeline.h) fed by a copy of each piece
//                         into its slot, as a read from a file in memory fills it.
//   verify_bench read FILE   FILE read whole in pieces of the verification's read size into a ring
//                         of four buffers, hashed by nothing: the read alone.
//
// Each figure is one line, "NAME WALL CPU" in seconds (CPU: the process's user and system time,
// all its threads), for the script to pick up; the memory mode's last line, "digests CRC MD5 SHA1",
// lets the script check that the bytes hashed are the image's.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "sim/disc_content.h"
#include "verify/checksums.h"
#include "verify/hash_pipeline.h"

namespace {

// As the verification reads (image_verify/image_verify.cpp): 4 MiB a read, a ring of four slots.
constexpr uint32_t kReadBytes = 4u << 20;
constexpr int kReadSlots = 4;
constexpr uint8_t kGameCubeCommand = 0x22;

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times what `run` does: its line, "NAME WALL CPU".
template <typename Run>
void Timed(const char* name, Run run) {
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  run();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  printf("%s %.3f %.3f\n", name, wall.count(), CpuSeconds() - cpu);
  fflush(stdout);
}

void HashAll(HashState* hash, const std::vector<uint8_t>& image) {
  for (size_t at = 0; at < image.size(); at += kReadBytes)
    UpdateHash(hash, image.data() + at, std::min<size_t>(kReadBytes, image.size() - at));
}

bool Finish(HashState* hash, DiscChecksums* out) { return hash && FinishHash(hash, out); }

int Memory() {
  DiscLayout layout;
  DiscDefaultLayout(kGameCubeCommand, &layout);
  std::vector<uint8_t> image(layout.packets * kDiscBlockBytes + layout.tailBytes);
  DiscContentFill(kGameCubeCommand, 0, image.data(), image.size());

  DiscChecksums sums = {}, check = {};
  bool ok = true;
  HashState* lanes[CHECKSUM_KINDS];
  for (int k = 0; k < CHECKSUM_KINDS; k++) lanes[k] = BeginHash((ChecksumKind)k);
  Timed("side-by-side", [&] {
    std::thread threads[CHECKSUM_KINDS];
    for (int k = 0; k < CHECKSUM_KINDS; k++) threads[k] = std::thread(HashAll, lanes[k], std::cref(image));
    for (std::thread& thread : threads) thread.join();
  });
  for (HashState* lane : lanes) ok = Finish(lane, &sums) && ok;

  static const char* const kNames[CHECKSUM_KINDS] = {"crc32-alone", "md5-alone", "sha1-alone"};
  for (int k = 0; k < CHECKSUM_KINDS; k++) {
    HashState* hash = BeginHash((ChecksumKind)k);
    Timed(kNames[k], [&] { HashAll(hash, image); });
    ok = Finish(hash, &check) && ok;
  }
  ok = ok && memcmp(&sums, &check, sizeof sums) == 0;

  HashPipeline* ring = StartHashPipeline(kReadBytes, kReadSlots);
  if (!ring) return 1;
  Timed("ring-from-memory", [&] {
    for (size_t at = 0; at < image.size(); at += kReadBytes) {
      const uint32_t length = (uint32_t)std::min<size_t>(kReadBytes, image.size() - at);
      memcpy(HashSlot(ring), image.data() + at, length);
      HashSlotFilled(ring, length);
    }
    ok = FinishHashPipeline(ring, &check) && ok;
  });
  ok = ok && memcmp(&sums, &check, sizeof sums) == 0;

  ChecksumTexts texts;
  FormatChecksums(sums, &texts);
  printf("digests %s %s %s\n", texts.crc32, texts.md5, texts.sha1);
  if (!ok) fprintf(stderr, "verify_bench: the hashes disagree between the passes, or one failed\n");
  return ok ? 0 : 1;
}

int Read(const char* path) {
  // As the verification opens and reads (platform/linux/files.cpp): read() straight into the ring.
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(path);
    return 1;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<uint8_t> ring((size_t)kReadSlots * kReadBytes);
  memset(ring.data(), 0, ring.size());
  uint64_t total = 0;
  bool ok = true;
  Timed("read-alone", [&] {
    for (int slot = 0;; slot = (slot + 1) % kReadSlots) {
      const ssize_t got = read(fd, ring.data() + (size_t)slot * kReadBytes, kReadBytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      total += (uint64_t)got;
    }
  });
  close(fd);
  printf("read-bytes %llu\n", (unsigned long long)total);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "memory") == 0) return Memory();
  if (argc == 3 && strcmp(argv[1], "read") == 0) return Read(argv[2]);
  fprintf(stderr, "usage: verify_bench memory | verify_bench read FILE\n");
  return 2;
}
