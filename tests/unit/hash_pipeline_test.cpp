// The ring of slots and its hashing threads: an image of any length, handed over in pieces as the
// extraction and the verification hand it over, gives the checksums of the same bytes hashed in one
// go; and every way a worker ends the pipeline while the hashing threads are behind it (a stop, an
// error with a slot in hand, a restart) ends every thread and leaves no handle or memory behind.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_system.h"
#include "verify/hash_pipeline.h"

namespace {

// Byte i of a test image: (7i + i/2048) mod 256.
uint8_t ImageByte(uint64_t i) { return (uint8_t)((i * 7 + (i >> 11)) & 0xFF); }

std::string Texts(const DiscChecksums& sums) {
  ChecksumTexts texts;
  FormatChecksums(sums, &texts);
  return std::string(texts.crc32) + " " + texts.md5 + " " + texts.sha1;
}

// The image's checksums with no ring and no thread.
std::string OneShot(uint64_t imageBytes) {
  std::vector<uint8_t> image(imageBytes);
  for (uint64_t i = 0; i < imageBytes; i++) image[i] = ImageByte(i);
  ChecksumState* state = BeginChecksums();
  EXPECT_TRUE(state);
  UpdateChecksums(state, image.data(), image.size());
  DiscChecksums sums = {};
  EXPECT_EQ(FinishChecksums(state, &sums), 1);
  return Texts(sums);
}

// Hands `imageBytes` bytes of the test image over in pieces of `pieceBytes`, the last one shorter.
void HandOverImage(HashPipeline* pipeline, uint32_t pieceBytes, uint64_t imageBytes) {
  for (uint64_t done = 0; done < imageBytes;) {
    uint8_t* slot = HashSlot(pipeline);
    const uint32_t n = (uint32_t)std::min<uint64_t>(pieceBytes, imageBytes - done);
    for (uint32_t k = 0; k < n; k++) slot[k] = ImageByte(done + k);
    HashSlotFilled(pipeline, n);
    done += n;
  }
}

std::string ThroughThePipeline(uint32_t slotBytes, int slots, uint32_t pieceBytes, uint64_t imageBytes) {
  HashPipeline* pipeline = StartHashPipeline(slotBytes, slots);
  EXPECT_TRUE(pipeline);
  if (!pipeline) return "";
  HandOverImage(pipeline, pieceBytes, imageBytes);
  DiscChecksums sums = {};
  EXPECT_EQ(FinishHashPipeline(pipeline, &sums), 1);
  return Texts(sums);
}

TEST(HashPipeline, ImageOfAnyLengthGivesTheChecksumsOfItsBytes) {
  const struct {
    const char* what;
    uint32_t slotBytes;
    int slots;
    uint32_t pieceBytes;
    uint64_t imageBytes;
  } cases[] = {
      {"extraction: blocks in packet slots, then a tail", 61444, 16, 61440, 40 * 61440 + 1234},
      {"verification: the last read shorter than a slot", 4u << 20, 4, 4u << 20, (10u << 20) + 12345},
      {"the smallest ring, full at every slot", 1000, 2, 999, 999 * 7 + 1},
      {"one byte", 4096, 3, 4096, 1},
      {"no byte", 4096, 4, 4096, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThroughThePipeline(c.slotBytes, c.slots, c.pieceBytes, c.imageBytes), OneShot(c.imageBytes)) << c.what;
}

TEST(HashPipeline, RefusesRingsOutsideTwoToSixteenSlots) {
  for (int slots : {0, 1, 17}) EXPECT_EQ(StartHashPipeline(4096, slots), nullptr) << slots << " slots";
}

enum class Ending { kStop, kErrorWithSlotInHand, kRestart };

// One pipeline ended while its hashing threads are behind: the whole ring handed over at once (a
// stop between blocks), or all of it but one slot that the worker holds half filled (an error).
// A restart stops one and runs the next to its end at once, as a refused disc extracted again does.
void EndBehindTheWorker(uint32_t slotBytes, int slots, Ending ending) {
  HashPipeline* pipeline = StartHashPipeline(slotBytes, slots);
  ASSERT_TRUE(pipeline);
  const int handedOver = ending == Ending::kErrorWithSlotInHand ? slots - 1 : slots;
  for (int s = 0; s < handedOver; s++) HashSlotFilled(pipeline, slotBytes);
  if (ending == Ending::kErrorWithSlotInHand) memset(HashSlot(pipeline), 0xA5, slotBytes / 2);
  AbandonHashPipeline(pipeline);
  if (ending != Ending::kRestart) return;
  const uint64_t imageBytes = slotBytes + 7ull;
  EXPECT_EQ(ThroughThePipeline(slotBytes, slots, slotBytes, imageBytes), OneShot(imageBytes));
}

TEST(HashPipeline, EndsBehindTheWorkerLeaveNothing) {
  const struct {
    const char* what;
    uint32_t slotBytes;
    int slots;
  } rings[] = {{"extraction's ring", 61444, 16}, {"verification's ring", 4u << 20, 4}};
  const Ending endings[] = {Ending::kStop, Ending::kErrorWithSlotInHand, Ending::kRestart};
  const int kRounds = 12;
  // A first round of each, so that what the system sets up once is there before counting.
  for (const auto& ring : rings)
    for (Ending ending : endings) EndBehindTheWorker(ring.slotBytes, ring.slots, ending);
  const ProcessCounts before = CountsOfThisProcess();
  for (int round = 0; round < kRounds; round++)
    for (const auto& ring : rings)
      for (Ending ending : endings) EndBehindTheWorker(ring.slotBytes, ring.slots, ending);
  const ProcessCounts after = CountsOfThisProcess();
  ASSERT_GT(before.handles, 0) << "the system's list of handles cannot be read";
  ASSERT_GT(before.threads, 0);
  ASSERT_GT(before.privateBytes, 0u);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.handles, before.handles);
  // A ring left behind by each of the 72 ends would be over 70 MB; the heap may keep a little.
  EXPECT_LT((double)after.privateBytes - (double)before.privateBytes, 512.0 * 1024)
      << before.privateBytes << " private bytes before, " << after.privateBytes << " after";
}

}  // namespace
