// RVZ's packing of a group: the group's bytes as runs, each a 4-byte big-endian length followed
// by the bytes as they are, or (length's top bit set) by the 68-byte seed of the disc's padding
// that regenerates them. Zeros pack as padding with a seed of zeros.
#pragma once
#include <stdint.h>

// Unpacks `packedBytes` of runs into exactly `outBytes` at `out`, the group's bytes from
// `discOffset` on the disc (where the padding's generator starts). 0 when the runs do not give
// exactly that many bytes (a run cut short, or one that would go past the end).
int UnpackGroup(const uint8_t* packed, uint32_t packedBytes, uint64_t discOffset, uint8_t* out, uint32_t outBytes);

// Packs the group of `bytes` at `discOffset` (a multiple of 32 KiB) into `packed`, which holds
// MostPackedBytes(length) bytes: the stretches equal to the retail padding of the disc whose game
// ID and disc number are `gameId` and `discNumber`, and the runs of zeros, become seeds; the rest
// stays as it is. Returns the packed size, or 0 when no stretch was worth packing.
uint32_t PackGroup(const uint8_t* bytes, uint32_t length, uint64_t discOffset, const uint8_t gameId[4],
                   uint8_t discNumber, uint8_t* packed);
