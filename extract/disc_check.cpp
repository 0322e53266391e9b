// The disc checks of the worker.
#include "disc_check.h"

#include <stdio.h>

#include <new>

#include "../verify/redump_lookup.h"
#include "../app/log_text.h"
#include "extract.h"

const char kUnknownDiscLine[] = "Warning: the disc has no GameCube or Wii header; extracting it as chosen";
const char kUnknownLayersLine[] = "Warning: the disc's partition table makes no sense; extracting it as chosen";

static bool WiiMethod(const ExtractMethod& method) { return method.command != CMD_EXTRACT_GAMECUBE; }

void StartDiscCheck(DiscCheck* check, const ExtractMethod& method) {
  check->method = &method;
  check->identity = DiscIdentity{};
  check->layersPending = WiiMethod(method);
  check->rightMethod = -1;
  check->redump = nullptr;
  StartLayerProbe(&check->layers, ImageSize(method));
}

void EndDiscCheck(DiscCheck* check) {
  delete check->redump;
  check->redump = nullptr;
}

static void Log(HWND dialog, int* ownLines, const char* utf8) { *ownLines += LogInsertText(dialog, *ownLines, utf8); }

// Every refusal: the method that fits the disc, and the question the worker asks with it. Returns 0.
static int RefuseDisc(DiscCheck* check, int rightMethod, const char* disc, char* question, size_t size) {
  check->rightMethod = rightMethod;
  snprintf(question, size, "This is a %s, but \"%s\" was chosen. Extract it as \"%s\" now?", disc,
           check->method->label, kExtractMethods[rightMethod].label);
  return 0;
}

// A Wii disc of the other layer count.
static int RefuseLayers(DiscCheck* check, int rightMethod, char* refusal, size_t size) {
  return RefuseDisc(check, rightMethod, rightMethod == 2 ? "dual-layer Wii disc" : "single-layer Wii disc", refusal,
                    size);
}

static bool ListsSize(const RedumpLookup& lookup, uint64_t size) {
  for (const DatGame& game : lookup.candidates)
    for (const DatRom& rom : game.roms)
      if (rom.size == size) return true;
  return false;
}

// The method of the chosen console whose image size the DATs list for the disc: the chosen one when
// any candidate has its size, else the first that one has; -1 when none (no candidate, or sizes no
// method makes).
static int ListedMethod(const RedumpLookup& lookup, const ExtractMethod& chosen) {
  int listed = -1;
  for (int i = 0; i < EXTRACT_METHOD_COUNT; i++) {
    const ExtractMethod& method = kExtractMethods[i];
    if (WiiMethod(method) != WiiMethod(chosen) || !ListsSize(lookup, ImageSize(method))) continue;
    if (method.command == chosen.command) return i;
    if (listed < 0) listed = i;
  }
  return listed;
}

// Block 0 is acknowledged and the console sends on while the DATs are read. A disc they list gets
// its line, and its size there tells a Wii disc's layer count.
static int LookUpDisc(HWND dialog, DiscCheck* check, int* ownLines, char* refusal, size_t size) {
  check->redump = new (std::nothrow) RedumpLookup;
  if (!check->redump) return 1;  // the verdict at the end then reads the DATs on its own
  LookUpRedump(check->identity, ImageSize(*check->method), check->redump);
  char line[512];
  if (!FormatEntryLine(*check->redump, line, sizeof line)) return 1;
  const int listed = ListedMethod(*check->redump, *check->method);
  if (listed >= 0 && kExtractMethods[listed].command != check->method->command) {
    EndDiscCheck(check);
    return RefuseLayers(check, listed, refusal, size);
  }
  Log(dialog, ownLines, line);
  if (listed >= 0) check->layersPending = false;
  return 1;
}

// Block 0: the disc's line, and whether it is of the chosen console.
static int CheckHeader(HWND dialog, DiscCheck* check, const uint8_t* block, int* ownLines, char* refusal,
                       size_t size) {
  const ExtractMethod& method = *check->method;
  DiscIdentity* disc = &check->identity;
  ReadDiscIdentity(block, BLOCK_SIZE, disc);
  if (disc->kind == DISC_UNKNOWN) {
    Log(dialog, ownLines, kUnknownDiscLine);
    check->layersPending = false;  // no Wii disc we know of: its table says nothing either
    return LookUpDisc(dialog, check, ownLines, refusal, size);  // its checksums may still be listed
  }
  char line[512];
  FormatIdentityLine(*disc, line, sizeof line);
  Log(dialog, ownLines, line);
  if ((disc->kind == DISC_WII) == WiiMethod(method)) return LookUpDisc(dialog, check, ownLines, refusal, size);
  // A Wii disc whose layer count is not known yet is offered as single-layer; the layer check
  // speaks again once its partition table has passed.
  return disc->kind == DISC_WII ? RefuseDisc(check, 1, "Wii disc", refusal, size)
                                : RefuseDisc(check, 0, "GameCube disc", refusal, size);
}

// A Wii disc: the layer count, once every listed partition's header has passed.
static int CheckLayers(HWND dialog, DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines,
                       char* refusal, size_t size) {
  LayerVerdict verdict = FeedLayerProbe(&check->layers, (uint64_t)index * BLOCK_SIZE, block, BLOCK_SIZE);
  if (verdict == LAYERS_PENDING) return 1;
  check->layersPending = false;
  if (verdict == LAYERS_UNKNOWN) {
    Log(dialog, ownLines, kUnknownLayersLine);
    return 1;
  }
  const bool dual = verdict == LAYERS_DUAL;
  if (dual == (check->method->command == kExtractMethods[2].command)) {
    char line[128];
    FormatLayerLine(check->layers, line, sizeof line);
    Log(dialog, ownLines, line);
    return 1;
  }
  return RefuseLayers(check, dual ? 2 : 1, refusal, size);
}

int CheckBlock(HWND dialog, DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize) {
  if (index == 0 && !CheckHeader(dialog, check, block, ownLines, refusal, refusalSize)) return 0;
  if (check->layersPending) return CheckLayers(dialog, check, index, block, ownLines, refusal, refusalSize);
  return 1;
}
