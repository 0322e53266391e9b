// Packet arithmetic of the console protocol. Pure functions, called by the worker.
#include "protocol.h"

uint32_t ReadBE32(const uint8_t* bytes) {
  return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

uint32_t PacketChecksum(const uint8_t* data, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; i++) sum += data[i];
  return sum;
}
