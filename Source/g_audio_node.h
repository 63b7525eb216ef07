// The sound node and its parameter records: the unit the game audio plays
// and every sound driver receives.  In ".aut" files the records have the
// byte layouts AUDIO_NODE_FILE and AUDIO_PARAM_FILE; in memory the same
// fields with real links.
#pragma once

#include <cstdint>

enum : uint32_t {
  AUDIO_NODE_GROUP = 0x1,
  AUDIO_NODE_GAME_BUILT = 0x2,
  AUDIO_NODE_POSITIONAL = 0x10,
  AUDIO_NODE_ENVELOPE = 0x40,
  AUDIO_NODE_NO_DOPPLER = 0x80,
  AUDIO_NODE_FADING_IN = 0x200,
  AUDIO_NODE_LOOP = 0x800,
  AUDIO_NODE_LOADED = 0x1000,
  AUDIO_NODE_PLAYING = 0x2000,
  AUDIO_NODE_FADING_OUT = 0x4000,
  AUDIO_NODE_ROOT = 0x8000,
  AUDIO_NODE_CURVE_BITS = 0x0FFF0000,  // four bits per curve, curves 0..2
  AUDIO_NODE_VARIANTS = 0xF0000000,
};

enum : uint16_t {
  AUDIO_PARAM_VECTOR = 0x4,
  AUDIO_PARAM_ENVELOPE = 0x10,
  AUDIO_PARAM_VARIANTS = 0x20,
  AUDIO_PARAM_CURVE_X0 = 0x100,
  AUDIO_PARAM_CURVE_X1 = 0x200,
  AUDIO_PARAM_CURVE_X2 = 0x400,
  AUDIO_PARAM_CURVE_Y0 = 0x1000,
  AUDIO_PARAM_CURVE_Y1 = 0x2000,
  AUDIO_PARAM_CURVE_Y2 = 0x4000,
};

enum { AUDIO_NODE_NAME_SIZE = 20, AUDIO_PARAM_PAYLOAD_SIZE = 20 };

#pragma pack(push, 1)
struct AUDIO_NODE_FILE {
  char name[AUDIO_NODE_NAME_SIZE];
  uint32_t flags;
  uint16_t sample;
  uint8_t cls;
  uint8_t soundType;
  float volume;
  float pan;
  float pitch;
  uint16_t trigger;
  uint16_t categoryOffset;  // worked out when loaded; the stored value is ignored
  uint32_t reserved;
  uint32_t params;
  uint32_t next;
  uint32_t parent;
  uint32_t child;
};
struct AUDIO_PARAM_FILE {
  uint16_t type;
  uint16_t unused;
  uint8_t payload[AUDIO_PARAM_PAYLOAD_SIZE];
  uint32_t next;
};
#pragma pack(pop)
static_assert(sizeof(AUDIO_NODE_FILE) == 64, "AUDIO_NODE is 64 bytes in a file");
static_assert(sizeof(AUDIO_PARAM_FILE) == 28, "AUDIO_PARAM is 28 bytes in a file");
static_assert(__builtin_offsetof(AUDIO_NODE_FILE, volume) == 28 && __builtin_offsetof(AUDIO_NODE_FILE, trigger) == 40 &&
                  __builtin_offsetof(AUDIO_NODE_FILE, params) == 48 && __builtin_offsetof(AUDIO_NODE_FILE, child) == 60,
              "AUDIO_NODE file offsets");

struct AUDIO_PARAM {
  uint16_t type;
  uint16_t unused;
  uint8_t payload[AUDIO_PARAM_PAYLOAD_SIZE];
  AUDIO_PARAM* next;
};

struct AUDIO_NODE {
  char name[AUDIO_NODE_NAME_SIZE];
  uint32_t flags;
  uint16_t sample;
  uint8_t cls;        // position source when the node plays
  uint8_t soundType;  // what drives the sound
  float volume;
  float pan;
  float pitch;
  uint16_t trigger;
  uint16_t categoryOffset;
  uint32_t reserved;
  AUDIO_PARAM* params;
  AUDIO_NODE* next;
  AUDIO_NODE* parent;
  AUDIO_NODE* child;
};

// The sample identifier the drivers use: sample number + category offset.
inline uint32_t audio_NodeSampleId(const AUDIO_NODE* node) {
  return uint32_t(node->sample) + node->categoryOffset;
}

// A 16.16 value stored as two little-endian u16 words, the integer word
// first.
float audio_Fixed1616(const uint8_t* bytes);
// The first parameter record of the node whose type has any of the bits.
const AUDIO_PARAM* audio_ParamFind(const AUDIO_NODE* node, uint16_t typeBits);
// The five 16.16 values of a payload (vector: x, y, z, minimum, maximum).
void audio_ParamValues(const AUDIO_PARAM* param, float values[5]);
