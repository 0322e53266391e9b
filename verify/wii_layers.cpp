// The partition table reader. Each piece it needs is a "want": a small range of the disc that is
// collected from one or two blocks; when a want is complete it is read, and may add new wants
// further on. A want that lies before bytes already fed, or beyond what the method reads, can
// never be had: the verdict is unknown.
#include "wii_layers.h"

#include <stdio.h>
#include <string.h>

enum WantKind { WANT_GROUPS, WANT_TABLE, WANT_HEADER };

static const uint64_t kPartitionInfo = 0x40000;
static const uint32_t kGroupCount = 4;
static const uint64_t kHeaderFields = 0x2B8;  // data offset, then data size, both shifted right by 2

static uint32_t BE32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

static void Decide(LayerProbe* probe, LayerVerdict verdict) {
  if (probe->verdict == LAYERS_PENDING) probe->verdict = verdict;
}

static void Want(LayerProbe* probe, WantKind kind, uint64_t offset, uint32_t length, int group) {
  if (probe->wantCount >= LAYER_MAX_WANTS || length > sizeof probe->wants[0].bytes || offset < probe->seenUpTo ||
      offset + length > probe->imageBytes) {
    Decide(probe, LAYERS_UNKNOWN);
    return;
  }
  LayerWant* w = &probe->wants[probe->wantCount++];
  memset(w, 0, sizeof *w);
  w->offset = offset;
  w->length = length;
  w->kind = kind;
  w->group = group;
}

void StartLayerProbe(LayerProbe* probe, uint64_t imageBytes) {
  memset(probe, 0, sizeof *probe);
  probe->imageBytes = imageBytes;
  Want(probe, WANT_GROUPS, kPartitionInfo, 8 * kGroupCount, 0);
}

static void ReadGroups(LayerProbe* probe, const uint8_t* bytes) {
  for (uint32_t g = 0; g < kGroupCount; g++) {
    uint32_t count = BE32(bytes + 8 * g);
    uint64_t table = (uint64_t)BE32(bytes + 8 * g + 4) << 2;
    if (count == 0) continue;
    probe->partitions += (int)count;
    if (count > LAYER_MAX_PARTITIONS || probe->partitions > LAYER_MAX_PARTITIONS) {
      Decide(probe, LAYERS_UNKNOWN);
      return;
    }
    probe->tablesLeft++;
    Want(probe, WANT_TABLE, table, 8 * count, (int)g);
  }
  if (probe->partitions == 0) Decide(probe, LAYERS_UNKNOWN);
}

static void ReadTable(LayerProbe* probe, const LayerWant& table) {
  probe->tablesLeft--;
  for (uint32_t i = 0; i < table.length / 8; i++) {
    uint64_t partition = (uint64_t)BE32(table.bytes + 8 * i) << 2;
    if (partition < kPartitionInfo || partition >= WII_DUAL_LAYER_BYTES) {
      Decide(probe, LAYERS_UNKNOWN);
      return;
    }
    probe->headersLeft++;
    Want(probe, WANT_HEADER, partition + kHeaderFields, 8, table.group);
  }
}

static void ReadHeader(LayerProbe* probe, const LayerWant& header) {
  probe->headersLeft--;
  uint64_t partition = header.offset - kHeaderFields;
  uint64_t dataOffset = (uint64_t)BE32(header.bytes) << 2;
  uint64_t dataSize = (uint64_t)BE32(header.bytes + 4) << 2;
  uint64_t end = partition + dataOffset + dataSize;
  if (dataSize == 0 || end > WII_DUAL_LAYER_BYTES) {
    Decide(probe, LAYERS_UNKNOWN);
    return;
  }
  if (end > probe->dataEnd) probe->dataEnd = end;
  if (probe->tablesLeft == 0 && probe->headersLeft == 0)
    Decide(probe, probe->dataEnd > WII_SINGLE_LAYER_BYTES ? LAYERS_DUAL : LAYERS_SINGLE);
}

LayerVerdict FeedLayerProbe(LayerProbe* probe, uint64_t offset, const uint8_t* data, uint32_t length) {
  // A want may be added while this block is read (a table right after the groups, a header in the
  // same block as its table): go over the wants until none completes.
  for (bool progress = true; progress && probe->verdict == LAYERS_PENDING;) {
    progress = false;
    for (int i = 0; i < probe->wantCount && probe->verdict == LAYERS_PENDING; i++) {
      LayerWant* w = &probe->wants[i];
      uint64_t from = w->offset + w->got;
      if (from < offset || from >= offset + length) continue;
      uint64_t take = w->length - w->got;
      if (take > offset + length - from) take = offset + length - from;
      memcpy(w->bytes + w->got, data + (from - offset), (size_t)take);
      w->got += (uint32_t)take;
      if (w->got < w->length) continue;
      LayerWant done = *w;
      *w = probe->wants[--probe->wantCount];  // order does not matter
      if (done.kind == WANT_GROUPS) ReadGroups(probe, done.bytes);
      if (done.kind == WANT_TABLE) ReadTable(probe, done);
      if (done.kind == WANT_HEADER) ReadHeader(probe, done);
      progress = true;
      break;
    }
  }
  probe->seenUpTo = offset + length;
  return probe->verdict;
}

void FormatLayerLine(const LayerProbe& probe, char* out, size_t size) {
  snprintf(out, size, "%s disc: data ends at %.2f GB", probe.verdict == LAYERS_DUAL ? "Dual-layer" : "Single-layer",
           (double)probe.dataEnd / 1e9);
}
