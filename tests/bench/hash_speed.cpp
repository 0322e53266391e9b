// MD5 and SHA-1 speed of the two system libraries Linux may take them from: OpenSSL's libcrypto
// (EVP) and nettle. Prints figures, checks no speed. Native Linux only, built by hand:
//   g++ -O2 -std=c++17 tests/bench/hash_speed.cpp -o hash_speed $(pkg-config --cflags --libs libcrypto nettle)
//   ./hash_speed [GiB] [rounds]
// Each round hashes the same bytes with each library in turn, in pieces of 1 MiB as the
// verification's ring hands them over, so a machine busy with something else slows both alike; the
// digests are compared, so a library that skips work shows. Beside the speed by the clock, the
// speed by the thread's own processor time, which other programs on a shared machine disturb less.
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kPiece = 1 << 20;

struct Library {
  const char* name;
  // Hashes `pieces` times the piece into `digest`.
  std::function<void(const uint8_t* piece, size_t pieces, uint8_t* digest)> md5, sha1;
};

void Evp(const EVP_MD* md, const uint8_t* piece, size_t pieces, uint8_t* digest) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned length = 0;
  if (!ctx || !EVP_DigestInit_ex(ctx, md, nullptr)) abort();
  for (size_t i = 0; i < pieces; i++) EVP_DigestUpdate(ctx, piece, kPiece);
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
}

void NettleMd5(const uint8_t* piece, size_t pieces, uint8_t* digest) {
  md5_ctx ctx;
  md5_init(&ctx);
  for (size_t i = 0; i < pieces; i++) md5_update(&ctx, kPiece, piece);
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
}

void NettleSha1(const uint8_t* piece, size_t pieces, uint8_t* digest) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  for (size_t i = 0; i < pieces; i++) sha1_update(&ctx, kPiece, piece);
  sha1_digest(&ctx, SHA1_DIGEST_SIZE, digest);
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string hex;
  char two[3];
  for (size_t i = 0; i < count; i++) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

struct Speed {
  double clock, processor;  // MB/s (10^6 bytes)
};

// The speed of one run, and its digest as hex.
Speed Time(const std::function<void(const uint8_t*, size_t, uint8_t*)>& hash, const uint8_t* piece, size_t pieces,
           size_t digestBytes, std::string* digest) {
  uint8_t out[20];
  const double megabytes = (double)pieces * kPiece / 1e6;
  const auto start = std::chrono::steady_clock::now();
  const double startProcessor = ThreadSeconds();
  hash(piece, pieces, out);
  const double processor = ThreadSeconds() - startProcessor;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  *digest = Hex(out, digestBytes);
  return {megabytes / took.count(), megabytes / processor};
}

}  // namespace

int main(int argc, char** argv) {
  const size_t gib = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1;
  const int rounds = argc > 2 ? atoi(argv[2]) : 3;
  const size_t pieces = gib * 1024;
  std::vector<uint8_t> piece(kPiece);
  uint32_t x = 2463534242u;  // xorshift: bytes no hash can shortcut
  for (uint8_t& b : piece) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = (uint8_t)x;
  }
  const Library libraries[] = {
      {"libcrypto " OPENSSL_VERSION_TEXT,
       [](const uint8_t* p, size_t n, uint8_t* d) { Evp(EVP_md5(), p, n, d); },
       [](const uint8_t* p, size_t n, uint8_t* d) { Evp(EVP_sha1(), p, n, d); }},
      {"nettle", NettleMd5, NettleSha1},
  };
  printf("%zu GiB in pieces of 1 MiB, %d rounds; MB/s by the clock (by processor time)\n", gib, rounds);
  std::string md5Digest, sha1Digest;
  int mismatches = 0;
  for (int round = 1; round <= rounds; round++) {
    // Each library first in every other round: neither always meets a cold or a warm processor.
    for (int i = 0; i < 2; i++) {
      const Library& library = libraries[(i + round) % 2];
      std::string md5, sha1;
      const Speed md5Speed = Time(library.md5, piece.data(), pieces, 16, &md5);
      const Speed sha1Speed = Time(library.sha1, piece.data(), pieces, 20, &sha1);
      printf("round %d  %-40s  MD5 %5.0f (%5.0f)  SHA-1 %5.0f (%5.0f)\n", round, library.name, md5Speed.clock,
             md5Speed.processor, sha1Speed.clock, sha1Speed.processor);
      fflush(stdout);
      if (md5Digest.empty()) md5Digest = md5, sha1Digest = sha1;
      mismatches += md5 != md5Digest || sha1 != sha1Digest;
    }
  }
  printf("MD5 %s  SHA-1 %s%s\n", md5Digest.c_str(), sha1Digest.c_str(),
         mismatches ? "  THE LIBRARIES DISAGREE" : "");
  return mismatches ? 1 : 0;
}
