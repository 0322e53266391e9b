// The layer count from a Wii disc's partition table, fed block by block as the worker receives
// the disc. The discs are the simulated console's (its patches put the table and the partition
// headers where a real disc has them), plus hand-made tables that make no sense.
#include <gtest/gtest.h>

#include <vector>

#include "sim/disc_content.h"
#include "verify/wii_layers.h"

namespace {

struct Fed {
  LayerVerdict verdict;
  uint64_t decidedInBlock;  // the block whose arrival decided it
  uint64_t dataEnd;
};

// Feeds blocks of a disc (random content under `patches`) until the probe decides or `blocks`
// have passed. Only the blocks that matter are generated in full; the others are fed as zeros,
// which holds no table.
Fed FeedDisc(const DiscPatches& patches, uint64_t imageBytes, uint64_t blocks) {
  LayerProbe probe;
  StartLayerProbe(&probe, imageBytes);
  std::vector<uint8_t> block(kDiscBlockBytes);
  for (uint64_t k = 0; k < blocks; k++) {
    const uint64_t offset = k * kDiscBlockBytes;
    std::fill(block.begin(), block.end(), 0);
    DiscApplyPatches(patches, offset, block.data(), block.size());
    LayerVerdict v = FeedLayerProbe(&probe, offset, block.data(), (uint32_t)block.size());
    if (v != LAYERS_PENDING) return {v, k, probe.dataEnd};
  }
  return {LAYERS_PENDING, blocks, probe.dataEnd};
}

DiscPatches Layout(WiiLayout layout) { return DiscPatchesFor(DiscDefaultHeader(0x63), layout); }

struct LayoutCase {
  const char* name;
  WiiLayout layout;
  LayerVerdict verdict;
  uint64_t dataEnd;
  uint64_t decidedInBlock;  // the block of the last header the verdict needs
};

class WiiLayers : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WiiLayers, VerdictOnceTheLastListedHeaderHasPassed) {
  const LayoutCase& c = GetParam();
  Fed f = FeedDisc(Layout(c.layout), WII_DUAL_LAYER_BYTES, 80000);
  EXPECT_EQ(f.verdict, c.verdict);
  EXPECT_EQ(f.dataEnd, c.dataEnd);
  EXPECT_EQ(f.decidedInBlock, c.decidedInBlock);
}

const uint64_t kGameHeaderBlock = (0xF800000 + 0x2B8) / kDiscBlockBytes;  // 4232

INSTANTIATE_TEST_SUITE_P(
    Discs, WiiLayers,
    ::testing::Values(
        LayoutCase{"SingleLayer", WiiLayout::Single, LAYERS_SINGLE, 4379967488ull, kGameHeaderBlock},
        LayoutCase{"DualLayer", WiiLayout::Dual, LAYERS_DUAL, 7929987072ull, kGameHeaderBlock},
        LayoutCase{"UpdatePartitionFirst", WiiLayout::UpdateFirst, LAYERS_DUAL, 7929987072ull, kGameHeaderBlock},
        // The channel partition lies after the game's data: only its header decides.
        LayoutCase{"ChannelPartitionAfterTheGame", WiiLayout::Channel, LAYERS_SINGLE, 0x105200000ull + 0x20000 + 0x1000000,
                   (0x105200000ull + 0x2B8) / kDiscBlockBytes},
        // Data offset in the last 4 bytes of one block, data size in the first 4 of the next.
        LayoutCase{"HeaderSplitAcrossTwoBlocks", WiiLayout::Split, LAYERS_SINGLE,
                   61440ull * 4300 - 0x2BC + 0x20000 + 0xF58F0000ull, 4300},
        LayoutCase{"CountNoDiscHas", WiiLayout::Nonsense, LAYERS_UNKNOWN, 0, 4},
        LayoutCase{"NoTableAtAll", WiiLayout::None, LAYERS_UNKNOWN, 0, 4}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

// Hand-made tables that cannot be right, each with the block where that becomes clear.
struct NonsenseCase {
  const char* name;
  DiscPatches patches;
  uint64_t imageBytes;
  uint64_t decidedInBlock;
};

DiscPatch Groups(uint32_t count, uint64_t table) {
  return DiscBE32Patch(kDiscPartitionInfo, {count, uint32_t(table >> 2), 0, 0, 0, 0, 0, 0});
}
DiscPatch Entry(uint64_t at, uint64_t partition) { return DiscBE32Patch(at, {uint32_t(partition >> 2), 0}); }
DiscPatch Fields(uint64_t partition, uint64_t dataOffset, uint64_t dataSize) {
  return DiscBE32Patch(partition + 0x2B8, {uint32_t(dataOffset >> 2), uint32_t(dataSize >> 2)});
}

TEST(WiiLayersNonsense, IsUnknownAsSoonAsItShows) {
  const uint64_t table = kDiscPartitionInfo + 0x20;
  const NonsenseCase cases[] = {
      {"partition beyond the dual-layer size", {Groups(1, table), Entry(table, 0x200000000ull)}, WII_DUAL_LAYER_BYTES, 4},
      {"partition before the table, already passed", {Groups(1, table), Entry(table, 0x100)}, WII_DUAL_LAYER_BYTES, 4},
      {"table before the partition information", {Groups(1, 0x100)}, WII_DUAL_LAYER_BYTES, 4},
      {"data ending beyond the dual-layer size",
       {Groups(1, table), Entry(table, 0xF800000), Fields(0xF800000, 0x20000, 0x200000000ull)}, WII_DUAL_LAYER_BYTES,
       kGameHeaderBlock},
      {"empty partition", {Groups(1, table), Entry(table, 0xF800000), Fields(0xF800000, 0x20000, 0)},
       WII_DUAL_LAYER_BYTES, kGameHeaderBlock},
      // The header lies past the end of what the chosen method reads: it never comes.
      {"header beyond the image", {Groups(1, table), Entry(table, 0x120000000ull)}, WII_SINGLE_LAYER_BYTES, 4},
  };
  for (const NonsenseCase& c : cases) {
    Fed f = FeedDisc(c.patches, c.imageBytes, 80000);
    EXPECT_EQ(f.verdict, LAYERS_UNKNOWN) << c.name;
    EXPECT_EQ(f.decidedInBlock, c.decidedInBlock) << c.name;
  }
}

// A verdict, once given, does not change with what comes after.
TEST(WiiLayersNonsense, VerdictStaysOnceGiven) {
  LayerProbe probe;
  StartLayerProbe(&probe, WII_DUAL_LAYER_BYTES);
  std::vector<uint8_t> block(kDiscBlockBytes);
  const DiscPatches patches = Layout(WiiLayout::Single);
  for (uint64_t k = 0; k <= kGameHeaderBlock; k++) {
    std::fill(block.begin(), block.end(), 0);
    DiscApplyPatches(patches, k * kDiscBlockBytes, block.data(), block.size());
    FeedLayerProbe(&probe, k * kDiscBlockBytes, block.data(), (uint32_t)block.size());
  }
  ASSERT_EQ(probe.verdict, LAYERS_SINGLE);
  std::fill(block.begin(), block.end(), 0xFF);
  EXPECT_EQ(FeedLayerProbe(&probe, (kGameHeaderBlock + 1) * kDiscBlockBytes, block.data(), (uint32_t)block.size()),
            LAYERS_SINGLE);
}

}  // namespace
