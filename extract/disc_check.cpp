// The disc checks of the worker.
#include "disc_check.h"

#include <stdio.h>

#include "extract.h"

const char kUnknownDiscLine[] = "Warning: the disc has no GameCube or Wii header; extracting it as chosen";
const char kUnknownLayersLine[] = "Warning: the disc's partition table makes no sense; extracting it as chosen";

static bool WiiMethod(const ExtractMethod& method) { return method.command != CMD_EXTRACT_GAMECUBE; }

void StartDiscCheck(DiscCheck* check, const ExtractMethod& method) {
  check->method = &method;
  check->identity = DiscIdentity{};
  check->layersPending = WiiMethod(method);
  check->rightMethod = -1;
  StartLayerProbe(&check->layers, ImageSize(method));
}

static void Log(HWND dialog, int* ownLines, const char* utf8) { *ownLines += LogInsertText(dialog, *ownLines, utf8); }

// Block 0: the disc's line, and whether it is of the chosen console.
static int CheckHeader(HWND dialog, DiscCheck* check, const uint8_t* block, int* ownLines, char* refusal,
                       size_t size) {
  const ExtractMethod& method = *check->method;
  DiscIdentity* disc = &check->identity;
  ReadDiscIdentity(block, BLOCK_SIZE, disc);
  if (disc->kind == DISC_UNKNOWN) {
    Log(dialog, ownLines, kUnknownDiscLine);
    check->layersPending = false;  // no Wii disc we know of: its table says nothing either
    return 1;
  }
  char line[512];
  FormatIdentityLine(*disc, line, sizeof line);
  Log(dialog, ownLines, line);
  if ((disc->kind == DISC_WII) == WiiMethod(method)) return 1;
  // A Wii disc whose layer count is not known yet is offered as single-layer; the layer check
  // speaks again once its partition table has passed.
  check->rightMethod = disc->kind == DISC_WII ? 1 : 0;
  if (disc->kind == DISC_WII)
    snprintf(refusal, size, "This is a Wii disc, but \"%s\" was chosen. Choose \"%s\" or \"%s\" and extract again.",
             method.label, kExtractMethods[1].label, kExtractMethods[2].label);
  else
    snprintf(refusal, size, "This is a GameCube disc, but \"%s\" was chosen. Choose \"%s\" and extract again.",
             method.label, kExtractMethods[0].label);
  return 0;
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
  const ExtractMethod& single = kExtractMethods[1];
  const ExtractMethod& twoLayers = kExtractMethods[2];
  if (dual == (check->method->command == twoLayers.command)) {
    char line[128];
    FormatLayerLine(check->layers, line, sizeof line);
    Log(dialog, ownLines, line);
    return 1;
  }
  check->rightMethod = dual ? 2 : 1;
  snprintf(refusal, size, "This is a %s Wii disc, but \"%s\" was chosen. Choose \"%s\" and extract again.",
           dual ? "dual-layer" : "single-layer", check->method->label, dual ? twoLayers.label : single.label);
  return 0;
}

int CheckBlock(HWND dialog, DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize) {
  if (index == 0 && !CheckHeader(dialog, check, block, ownLines, refusal, refusalSize)) return 0;
  if (check->layersPending) return CheckLayers(dialog, check, index, block, ownLines, refusal, refusalSize);
  return 1;
}
