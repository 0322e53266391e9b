// The disc checks of the worker.
#include "disc_check.h"

#include <stdarg.h>
#include <stdio.h>

#include <new>

#include "../verify/redump_lookup.h"
#include "../front_end/front_end.h"
#include "extract.h"

const char kUnknownDiscLine[] = "Warning: the disc has no GameCube or Wii header; extracting it as chosen";
const char kUnknownLayersLine[] = "Warning: the disc's partition table makes no sense; extracting it as chosen";

static bool WiiMethod(const ExtractMethod& method) { return method.command != CMD_EXTRACT_GAMECUBE; }

void StartDiscCheck(DiscCheck* check, const ExtractMethod& method, AutoTrail* autoTrail) {
  check->method = &method;
  check->autoTrail = autoTrail;
  if (autoTrail) autoTrail->carried = autoTrail->count;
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

static void Log(int* ownLines, const char* utf8) { *ownLines += LogLine(*ownLines, utf8); }

// One finding of Auto: into the log below the disc's line, and into the trail for the runs after
// this one.
static void AutoFinding(DiscCheck* check, int* ownLines, const char* format, ...) {
  AutoTrail* trail = check->autoTrail;
  const int max = (int)(sizeof trail->lines / sizeof trail->lines[0]);
  if (trail->count >= max) return;
  va_list args;
  va_start(args, format);
  vsnprintf(trail->lines[trail->count], sizeof trail->lines[0], format, args);
  va_end(args);
  Log(ownLines, trail->lines[trail->count++]);
}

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
static int LookUpDisc(DiscCheck* check, int* ownLines, char* refusal, size_t size) {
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
  Log(ownLines, line);
  if (listed >= 0) check->layersPending = false;
  return 1;
}

// Auto's run with the GameCube command met a Wii disc: its layer count when a DAT lists it, else
// single layer until the partition table tells.
static int AutoWiiDisc(DiscCheck* check, int* ownLines, char* refusal, size_t size) {
  const ExtractMethod& single = kExtractMethods[1];
  int listed = -1;
  RedumpLookup* lookup = new (std::nothrow) RedumpLookup;
  if (lookup) {
    LookUpRedump(check->identity, ImageSize(single), lookup);
    listed = ListedMethod(*lookup, single);
    delete lookup;
  }
  if (listed < 0)
    AutoFinding(check, ownLines, "Auto: a Wii disc; extracting it as \"%s\"", single.label);
  else
    AutoFinding(check, ownLines, "Auto: a %s-layer Wii disc, as its Redump entry says; extracting it as \"%s\"",
                listed == 2 ? "dual" : "single", kExtractMethods[listed].label);
  return RefuseDisc(check, listed < 0 ? 1 : listed, "Wii disc", refusal, size);
}

// Block 0: the disc's line, and whether it is of the chosen console.
static int CheckHeader(DiscCheck* check, const uint8_t* block, int* ownLines, char* refusal,
                       size_t size) {
  const ExtractMethod& method = *check->method;
  DiscIdentity* disc = &check->identity;
  ReadDiscIdentity(block, BLOCK_SIZE, disc);
  if (disc->kind == DISC_UNKNOWN && check->autoTrail) {
    check->rightMethod = -1;  // nothing tells the method
    return 0;
  }
  if (disc->kind == DISC_UNKNOWN) {
    Log(ownLines, kUnknownDiscLine);
    check->layersPending = false;  // no Wii disc we know of: its table says nothing either
    return LookUpDisc(check, ownLines, refusal, size);  // its checksums may still be listed
  }
  char line[512];
  FormatIdentityLine(*disc, line, sizeof line);
  Log(ownLines, line);
  if (AutoTrail* trail = check->autoTrail) {
    for (int i = 0; i < trail->carried; i++) Log(ownLines, trail->lines[i]);
    if (trail->carried == 0 && disc->kind == DISC_WII) return AutoWiiDisc(check, ownLines, refusal, size);
    if (trail->carried == 0)
      AutoFinding(check, ownLines, "Auto: a GameCube disc; extracting it as \"%s\"", method.label);
  }
  if ((disc->kind == DISC_WII) == WiiMethod(method)) return LookUpDisc(check, ownLines, refusal, size);
  // A Wii disc whose layer count is not known yet is offered as single-layer; the layer check
  // speaks again once its partition table has passed.
  return disc->kind == DISC_WII ? RefuseDisc(check, 1, "Wii disc", refusal, size)
                                : RefuseDisc(check, 0, "GameCube disc", refusal, size);
}

// A Wii disc: the layer count, once every listed partition's header has passed.
static int CheckLayers(DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines,
                       char* refusal, size_t size) {
  LayerVerdict verdict = FeedLayerProbe(&check->layers, (uint64_t)index * BLOCK_SIZE, block, BLOCK_SIZE);
  if (verdict == LAYERS_PENDING) return 1;
  check->layersPending = false;
  if (verdict == LAYERS_UNKNOWN) {
    Log(ownLines, kUnknownLayersLine);
    return 1;
  }
  const bool dual = verdict == LAYERS_DUAL;
  if (dual == (check->method->command == kExtractMethods[2].command)) {
    char line[128];
    FormatLayerLine(check->layers, line, sizeof line);
    Log(ownLines, line);
    return 1;
  }
  if (check->autoTrail && dual) {
    AutoFinding(check, ownLines,
                "Auto: the partition table shows a dual-layer disc; extracting it as \"%s\"", kExtractMethods[2].label);
    AutoFinding(check, ownLines,
                "Auto: with the Redump DATs (%s) a listed dual-layer disc is found at block 0, without its first "
                "260 MB twice",
                DatsCommand());
  }
  return RefuseLayers(check, dual ? 2 : 1, refusal, size);
}

int CheckBlock(DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize) {
  if (index == 0 && !CheckHeader(check, block, ownLines, refusal, refusalSize)) return 0;
  if (check->layersPending) return CheckLayers(check, index, block, ownLines, refusal, refusalSize);
  return 1;
}
