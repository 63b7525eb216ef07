/*
 * Finds a node's parameter records by type bits and decodes their payload bytes into floats.
 */
#include "Source/g_audio_node.h"

float audio_Fixed1616(const uint8_t* bytes) {
  const uint32_t word0 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
  const uint32_t word1 = uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8;
  // The signed cast keeps negative values. Bytes 01 00 00 80 give 0x00018000, which is 1.5.
  return static_cast<float>(static_cast<int32_t>(word0 << 16 | word1) / 65536.0);
}

const AUDIO_PARAM* audio_ParamFind(const AUDIO_NODE* node, uint16_t typeBits) {
  for (const AUDIO_PARAM* p = node ? node->params : nullptr; p; p = p->next)
    if (p->type & typeBits) return p;
  return nullptr;
}

void audio_ParamValues(const AUDIO_PARAM* param, float values[5]) {
  for (int i = 0; i < 5; ++i) values[i] = audio_Fixed1616(param->payload + 4 * i);
}
