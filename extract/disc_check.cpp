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

// Every refusal: the method that fits the disc, and the question the worker asks with it. Returns 0.
static int RefuseDisc(DiscCheck* check, int rightMethod, const char* disc, char* question, size_t size) {
  check->rightMethod = rightMethod;
  snprintf(question, size, "This is a %s, but \"%s\" was chosen. Extract it as \"%s\" now?", disc,
           check->method->label, kExtractMethods[rightMethod].label);
  return 0;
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
    return 1;
  }
  char line[512];
  FormatIdentityLine(*disc, line, sizeof line);
  Log(dialog, ownLines, line);
  if ((disc->kind == DISC_WII) == WiiMethod(method)) return 1;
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
  return dual ? RefuseDisc(check, 2, "dual-layer Wii disc", refusal, size)
              : RefuseDisc(check, 1, "single-layer Wii disc", refusal, size);
}

int CheckBlock(HWND dialog, DiscCheck* check, uint32_t index, const uint8_t* block, int* ownLines, char* refusal,
               size_t refusalSize) {
  if (index == 0 && !CheckHeader(dialog, check, block, ownLines, refusal, refusalSize)) return 0;
  if (check->layersPending) return CheckLayers(dialog, check, index, block, ownLines, refusal, refusalSize);
  return 1;
}
