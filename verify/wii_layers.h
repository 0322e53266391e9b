// Single or dual layer, from a Wii disc's own partition table, read from the blocks as they
// arrive: the table at 0x40000, then each listed partition's header, whose data offset and size
// say where the partition's data ends. The disc's data ends at the largest of those ends; past
// the single-layer image size, the disc is dual layer. Retail game partitions start near
// 0xF800000, so the answer comes a few minutes into a dump that takes hours.
//
// Pure bookkeeping over bytes already received; one probe belongs to the worker thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr uint64_t WII_SINGLE_LAYER_BYTES = 4699979776ull;
constexpr uint64_t WII_DUAL_LAYER_BYTES = 8511160320ull;

enum LayerVerdict {
  LAYERS_PENDING = 0,  // the bytes that decide have not all arrived
  LAYERS_SINGLE = 1,
  LAYERS_DUAL = 2,
  LAYERS_UNKNOWN = 3,  // the table makes no sense, or a header can never come
};

// The probe remembers only the few bytes it still waits for.
constexpr int LAYER_MAX_PARTITIONS = 8;  // more than any disc lists: a table with more makes no sense
constexpr int LAYER_MAX_WANTS = 4 + LAYER_MAX_PARTITIONS;

struct LayerWant {
  uint64_t offset;
  uint32_t length;  // at most 64
  uint32_t got;     // bytes of it seen so far
  uint8_t bytes[64];
  int kind;         // what it holds: the groups, a group's table, a partition's header fields
  int group;
};

struct LayerProbe {
  uint64_t imageBytes;  // what the chosen method reads: anything beyond never comes
  LayerVerdict verdict;
  uint64_t dataEnd;     // the largest partition data end seen so far
  int partitions;       // listed in all groups
  int headersLeft;      // partition headers still to come
  int tablesLeft;       // group tables still to come
  LayerWant wants[LAYER_MAX_WANTS];
  int wantCount;
  uint64_t seenUpTo;    // every byte before this offset has been fed
};

void StartLayerProbe(LayerProbe* probe, uint64_t imageBytes);
// Feeds the image's bytes [offset, offset + length), in order and without gaps. Returns the
// verdict so far; once decided it no longer changes.
LayerVerdict FeedLayerProbe(LayerProbe* probe, uint64_t offset, const uint8_t* data, uint32_t length);
// The log line of a decided count (single or dual), UTF-8: "Dual-layer disc: data ends at 7.93 GB".
void FormatLayerLine(const LayerProbe& probe, char* out, size_t size);
