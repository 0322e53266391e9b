// The writer: the caller's bytes fill a ring of chunk-sized slots; worker threads encode the slots
// (pack the padding, compress) side by side, and the caller's thread writes them out in the disc's
// order, each group at the next multiple of 4 bytes, so the memory is the ring's whatever the
// disc's size. Room for the head, the disc struct and the two tables is left at the file's start
// and filled in last, once the group table is known. A compressed group table's size is known only
// then: its room is a quarter of its entries' size (they compress well: offsets that grow, flags
// that repeat), and a table that compresses less goes after the groups instead.
//
// The ring: slot i % slots holds group i. Under the lock, the caller counts the groups it has
// queued and written out; the workers take queued groups in order and mark each done. A slot's
// bytes are written by the caller only while it is neither queued nor being encoded, and read by
// the caller only once marked done: the lock orders both.
#include "rvz_writer.h"

#include <stdlib.h>
#include <string.h>
#include <zstd.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "image_errors.h"
#include "rvz_group_encoder.h"
#include "rvz_layout.h"
#include "rvz_tables.h"

static const int kMostWorkers = 4;

struct WriterSlot {
  uint8_t* input = nullptr;   // the group's disc bytes
  uint8_t* packed = nullptr;  // its packing
  uint8_t* output = nullptr;  // its compression
  uint32_t length = 0;
  uint64_t discOffset = 0;
  EncodedGroup encoded = {};
  bool done = false;  // under the lock
};

struct RvzWriter {
  FILE* file = nullptr;
  uint64_t discBytes = 0;
  RvzSettings settings;
  uint32_t groupCount = 0;
  uint8_t discHeader[kDiscHeaderBytes] = {};
  uint8_t gameId[4] = {};
  uint8_t discNumber = 0;
  std::vector<uint8_t> groupTable;
  uint64_t headRoom = 0;  // where the first group goes
  uint64_t position = 0;  // where the next group goes
  uint64_t received = 0;  // disc bytes so far

  std::vector<WriterSlot> slots;
  uint32_t filling = 0;  // bytes in the slot being filled (group `queued`)
  std::vector<std::thread> workers;
  std::vector<GroupEncoder*> encoders;
  std::mutex lock;
  std::condition_variable queuedMore, doneMore;
  uint64_t queued = 0;   // under the lock
  uint64_t taken = 0;    // under the lock: groups a worker has started
  uint64_t written = 0;  // the caller's: groups written out
  bool stopping = false;  // under the lock
};

bool ValidRvzSettings(const RvzSettings& settings, std::string* why) {
  const uint32_t chunk = settings.chunkBytes;
  if (chunk < kLeastChunkBytes || chunk > kChunkStepAbove || (chunk & (chunk - 1)) != 0) {
    if (why) *why = "the chunk size must be a power of two from 32 KiB to 2 MiB";
    return false;
  }
  if (settings.level < 0 || settings.level > 22) {
    if (why) *why = "the compression level must be from 1 to 22, or 0 for none";
    return false;
  }
  return true;
}

static void EncodeQueued(RvzWriter* w, GroupEncoder* encoder) {
  for (;;) {
    WriterSlot* slot;
    {
      std::unique_lock<std::mutex> hold(w->lock);
      w->queuedMore.wait(hold, [&] { return w->stopping || w->taken < w->queued; });
      if (w->stopping) return;
      slot = &w->slots[w->taken++ % w->slots.size()];
    }
    EncodeGroup(encoder, slot->input, slot->length, slot->discOffset, w->gameId, w->discNumber, slot->packed,
                slot->output, &slot->encoded);
    std::lock_guard<std::mutex> hold(w->lock);
    slot->done = true;
    w->doneMore.notify_all();
  }
}

// The room for the head, the disc struct and the tables.
static uint64_t HeadRoom(uint32_t groupCount, int level) {
  uint64_t raw = kRawEntryBytes, groups = uint64_t(groupCount) * kGroupEntryBytes;
  if (level > 0) raw = ZSTD_compressBound(raw), groups = groups / 4 + 64;
  return (kHeadBytes + kDiscStructBytes + raw + 3 + groups + 3) / 4 * 4;
}

static int WriteBytes(RvzWriter* w, const void* bytes, size_t length, ImageError* error) {
  if (length && fwrite(bytes, 1, length, w->file) != length) return SystemFailed(error, StreamWriteError());
  if (ferror(w->file)) return SystemFailed(error, StreamWriteError());
  return 1;
}

void AbandonRvzWriter(RvzWriter* w) {
  if (!w) return;
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->stopping = true;
  }
  w->queuedMore.notify_all();
  for (std::thread& worker : w->workers) worker.join();
  for (GroupEncoder* encoder : w->encoders) EndGroupEncoder(encoder);
  for (WriterSlot& slot : w->slots) {
    free(slot.input);
    free(slot.packed);
    free(slot.output);
  }
  delete w;
}

RvzWriter* StartRvzWriter(FILE* file, uint64_t discBytes, const RvzSettings& settings, ImageError* error) {
  *error = ImageError{};
  std::string why;
  if (!ValidRvzSettings(settings, &why)) return Unsupported(error, why), nullptr;
  if (discBytes < kDiscHeaderBytes) return Damaged(error, "the disc is shorter than its header"), nullptr;
  RvzWriter* w = new (std::nothrow) RvzWriter;
  if (!w) return NoMemory(error), nullptr;
  w->file = file;
  w->discBytes = discBytes;
  w->settings = settings;
  w->groupCount = uint32_t((discBytes + settings.chunkBytes - 1) / settings.chunkBytes);
  unsigned cores = std::thread::hardware_concurrency();
  const int workers = cores < 1 ? 1 : cores > kMostWorkers ? kMostWorkers : int(cores);
  try {
    w->groupTable.resize(size_t(w->groupCount) * kGroupEntryBytes);
    w->slots.resize(size_t(workers) * 2 + 2);
    for (WriterSlot& slot : w->slots) {
      slot.input = (uint8_t*)malloc(settings.chunkBytes);
      slot.packed = (uint8_t*)malloc(MostPackedBytes(settings.chunkBytes));
      slot.output = (uint8_t*)malloc(MostStoredBytes(settings.chunkBytes));
      if (!slot.input || !slot.packed || !slot.output) throw std::bad_alloc();
    }
    for (int i = 0; i < workers; i++) {
      w->encoders.push_back(StartGroupEncoder(settings.level));
      if (!w->encoders.back()) throw std::bad_alloc();
    }
    for (int i = 0; i < workers; i++) w->workers.emplace_back(EncodeQueued, w, w->encoders[i]);
  } catch (const std::exception&) {  // bad_alloc, or system_error for a thread
    AbandonRvzWriter(w);
    return NoMemory(error), nullptr;
  }
  // The room for the head and the tables, zeros until they are known.
  w->headRoom = w->position = HeadRoom(w->groupCount, settings.level);
  std::vector<uint8_t> zeros(w->headRoom);
  if (!WriteBytes(w, zeros.data(), zeros.size(), error)) {
    AbandonRvzWriter(w);
    return nullptr;
  }
  return w;
}

// Writes the oldest queued group out once it is encoded, and notes it in the group table.
static int WriteOldest(RvzWriter* w, ImageError* error) {
  WriterSlot& slot = w->slots[w->written % w->slots.size()];
  {
    std::unique_lock<std::mutex> hold(w->lock);
    w->doneMore.wait(hold, [&] { return slot.done; });
  }
  const EncodedGroup& g = slot.encoded;
  uint8_t* entry = w->groupTable.data() + w->written * kGroupEntryBytes;
  PutBe32(entry, uint32_t(w->position / 4));
  PutBe32(entry + 4, g.storedBytes | (g.compressed ? kGroupCompressedBit : 0));
  PutBe32(entry + 8, g.packedBytes);
  if (g.storedBytes) {
    static const uint8_t kPad[4] = {};
    const uint32_t pad = (4 - g.storedBytes % 4) % 4;
    if (!WriteBytes(w, g.stored, g.storedBytes, error) || !WriteBytes(w, kPad, pad, error)) return 0;
    w->position += g.storedBytes + pad;
  }
  std::lock_guard<std::mutex> hold(w->lock);
  slot.done = false;
  w->written++;
  return 1;
}

// Hands the slot being filled to the workers.
static void QueueFilled(RvzWriter* w) {
  std::lock_guard<std::mutex> hold(w->lock);
  w->queued++;
  w->filling = 0;
  w->queuedMore.notify_one();
}

int WriteRvz(RvzWriter* w, const uint8_t* bytes, uint32_t length, ImageError* error) {
  if (length > w->discBytes - w->received) return Damaged(error, "more bytes than the disc has");
  while (length > 0) {
    if (w->filling == 0 && w->queued - w->written == w->slots.size() && !WriteOldest(w, error)) return 0;
    WriterSlot& slot = w->slots[w->queued % w->slots.size()];
    const uint64_t groupStart = w->queued * w->settings.chunkBytes;
    const uint64_t groupLeft = w->discBytes - groupStart;
    const uint32_t groupBytes = groupLeft < w->settings.chunkBytes ? uint32_t(groupLeft) : w->settings.chunkBytes;
    const uint32_t take = length < groupBytes - w->filling ? length : groupBytes - w->filling;
    memcpy(slot.input + w->filling, bytes, take);
    if (w->received < kDiscHeaderBytes) {
      const uint64_t headerTake = kDiscHeaderBytes - w->received < take ? kDiscHeaderBytes - w->received : take;
      memcpy(w->discHeader + w->received, bytes, headerTake);
    }
    w->filling += take;
    w->received += take;
    bytes += take;
    length -= take;
    if (w->filling == groupBytes) {
      slot.length = groupBytes;
      slot.discOffset = groupStart;
      if (w->queued == 0) {  // the padding's seeds: from the game ID and the disc number
        memcpy(w->gameId, w->discHeader, 4);
        w->discNumber = w->discHeader[6];
      }
      QueueFilled(w);
    }
  }
  return 1;
}

// A table as the file stores it: compressed when the groups are.
static std::vector<uint8_t> StoredTable(const std::vector<uint8_t>& table, int level) {
  if (level == 0) return table;
  std::vector<uint8_t> stored(ZSTD_compressBound(table.size()));
  size_t size = ZSTD_compress(stored.data(), stored.size(), table.data(), table.size(), level);
  stored.resize(ZSTD_isError(size) ? 0 : size);
  return stored;
}

// The file's head, disc struct and tables: `head` goes at the file's start; the group table goes
// after the raw-data table when the room allows, else at `*groupsAt` after the groups, in `tail`.
struct HeadAndTables {
  std::vector<uint8_t> head, tail;
  uint64_t groupsAt = 0, fileBytes = 0;
};

static void PutHead(const RvzWriter* w, const std::vector<uint8_t>& rawStored, const std::vector<uint8_t>& groupsStored,
                    HeadAndTables* out) {
  const uint64_t rawAt = kHeadBytes + kDiscStructBytes;
  uint8_t* disc = out->head.data() + kHeadBytes;
  PutBe32(disc + kDiscKind, kDiscKindGameCube);
  PutBe32(disc + kDiscCompression, w->settings.level > 0 ? kCompressionZstd : kCompressionNone);
  PutBe32(disc + kDiscLevel, uint32_t(w->settings.level));
  PutBe32(disc + kDiscChunkBytes, w->settings.chunkBytes);
  memcpy(disc + kDiscHeader, w->discHeader, kDiscHeaderBytes);
  PutBe32(disc + kDiscPartitions, 0);
  PutBe32(disc + kDiscPartitionEntryBytes, kPartitionEntryBytes);
  PutBe64(disc + kDiscPartitionsAt, rawAt);
  Sha1Of(nullptr, 0, disc + kDiscPartitionsHash);  // of no partition entries
  PutBe32(disc + kDiscRawEntries, 1);
  PutBe64(disc + kDiscRawAt, rawAt);
  PutBe32(disc + kDiscRawStoredBytes, uint32_t(rawStored.size()));
  PutBe32(disc + kDiscGroups, w->groupCount);
  PutBe64(disc + kDiscGroupsAt, out->groupsAt);
  PutBe32(disc + kDiscGroupsStoredBytes, uint32_t(groupsStored.size()));

  uint8_t* head = out->head.data();
  memcpy(head, kRvzMagic, 4);
  PutBe32(head + kHeadVersion, kRvzVersion);
  PutBe32(head + kHeadCompatible, kRvzVersionCompatible);
  PutBe32(head + kHeadDiscStructBytes, kDiscStructBytes);
  Sha1Of(disc, kDiscStructBytes, head + kHeadDiscStructHash);
  PutBe64(head + kHeadDiscBytes, w->discBytes);
  PutBe64(head + kHeadFileBytes, out->fileBytes);
  Sha1Of(head, kHeadHash, head + kHeadHash);
}

static void MakeHeadAndTables(const RvzWriter* w, HeadAndTables* out) {
  std::vector<uint8_t> raw(kRawEntryBytes);
  PutBe64(raw.data(), kDiscHeaderBytes);  // the disc struct holds the bytes before
  PutBe64(raw.data() + 8, w->discBytes - kDiscHeaderBytes);
  PutBe32(raw.data() + 16, 0);
  PutBe32(raw.data() + 20, w->groupCount);
  const std::vector<uint8_t> rawStored = StoredTable(raw, w->settings.level);
  const std::vector<uint8_t> groupsStored = StoredTable(w->groupTable, w->settings.level);
  const uint64_t rawAt = kHeadBytes + kDiscStructBytes;
  const uint64_t afterRaw = (rawAt + rawStored.size() + 3) / 4 * 4;
  const bool inRoom = afterRaw + groupsStored.size() <= w->headRoom;
  out->groupsAt = inRoom ? afterRaw : w->position;
  out->fileBytes = inRoom ? w->position : w->position + groupsStored.size();
  out->head.assign(rawAt, 0);
  out->head.insert(out->head.end(), rawStored.begin(), rawStored.end());
  out->head.resize(afterRaw);
  std::vector<uint8_t>& groupsGoTo = inRoom ? out->head : out->tail;
  groupsGoTo.insert(groupsGoTo.end(), groupsStored.begin(), groupsStored.end());
  PutHead(w, rawStored, groupsStored, out);
}

static int Finish(RvzWriter* w, ImageError* error) {
  if (w->received != w->discBytes) return Damaged(error, "the disc ended before its last byte");
  while (w->written < w->queued)
    if (!WriteOldest(w, error)) return 0;
  HeadAndTables tables;
  try {
    MakeHeadAndTables(w, &tables);
  } catch (const std::bad_alloc&) {
    return NoMemory(error);
  }
  SystemError systemError = 0;
  if (!WriteBytes(w, tables.tail.data(), tables.tail.size(), error)) return 0;  // at the end, if any
  if (!SeekOutputFile(w->file, 0, &systemError)) return SystemFailed(error, systemError);
  if (!WriteBytes(w, tables.head.data(), tables.head.size(), error)) return 0;
  if (!SeekOutputFile(w->file, tables.fileBytes, &systemError)) return SystemFailed(error, systemError);
  return 1;
}

int FinishRvzWriter(RvzWriter* w, ImageError* error) {
  int done = Finish(w, error);
  AbandonRvzWriter(w);
  return done;
}
