// The tree of sound nodes: the built-in top (ROOT > MENU, TRACK, CAR), the
// node pool for set nodes, path lookup, the files' sub-trees hung under it,
// the decoding of a node into a sound instance, the curve modifiers, and
// the loading and unloading of a node's samples.
#pragma once

#include <cstdint>

#include "Source/g_audio_node.h"

enum { AUDIO_NODE_POOL_SIZE = 50, AUDIO_MODIFIER_POOL_SIZE = 75, AUDIO_MAX_VARIANTS = 10 };

// Category offsets of the sample numbers.
enum : uint16_t { AUDIO_CATEGORY_CAR = 0, AUDIO_CATEGORY_ENV = 142, AUDIO_CATEGORY_MATERIAL = 180,
                  AUDIO_CATEGORY_SPEECH = 230 };

// Three response curves of five (x, y) points.
struct AUDIO_MODIFIER {
  uint32_t inUse;
  float curve[3][5][2];
};
static_assert(sizeof(AUDIO_MODIFIER) == 124, "AUDIO_MODIFIER is 124 bytes");

// The run-time state of one playing node.
struct SOUND_INSTANCE {
  AUDIO_NODE* node;
  float timer;        // countdown of the sound's driving logic
  float secondTimer;  // a second countdown
  uint32_t spare;
  float gain;           // envelope gain 0..1
  float pitchOffset;    // added to the pitch after the curves
  float envelopeTimer;  // seconds into the current fade
  float basePan;        // engine slots: the node's pan as loaded
  const AUDIO_PARAM* envelope;
  const AUDIO_PARAM* vector;
  const AUDIO_PARAM* variants;  // the selected variant record
  uint8_t variantCount;         // 0..10
  uint8_t carIndex;
  uint8_t state;
  uint8_t material;  // surface sounds: material index, 0xFF none
  AUDIO_MODIFIER* modifier;
  float position[3];
  float playPosition[3];
};

// The top of the tree; audio_TreeReset points it at ROOT.
extern AUDIO_NODE* audio_Root;

// Clears the node pool and the modifier pool and builds ROOT > MENU, TRACK,
// CAR afresh (game-audio start-up).
void audio_TreeReset();

AUDIO_NODE* audio_NodeFind(AUDIO_NODE* first, const char* path);
// As find below parent, creating each missing component from the pool as
// the last child; none (after a report) when the pool is used up.
AUDIO_NODE* audio_NodeFindOrCreate(AUDIO_NODE* parent, const char* path);
const AUDIO_PARAM* audio_NodeParamFind(const AUDIO_NODE* node, uint16_t typeMask);
void audio_NodeVectorGet(const AUDIO_NODE* node, float out[3]);
void audio_NodeParamsGet(AUDIO_NODE* node, SOUND_INSTANCE* instance, uint32_t variantIndex);
// The category offset of a node from its nearest named ancestor.
uint16_t audio_NodeCategoryOffset(const AUDIO_NODE* node);

// First free modifier, marked in use; none (reported once) when all are in use.
AUDIO_MODIFIER* audio_ModifierAlloc();
// Gives a modifier back, cleared; none is ignored.
void audio_ModifierFree(AUDIO_MODIFIER* modifier);

enum { AUDIO_DISTANCE_MIN = 4, AUDIO_DISTANCE_MAX = 5 };
float audio_NodeDistanceGet(const SOUND_INSTANCE* instance, int which);

int audio_NodeSamplesLoad(AUDIO_NODE* node, uint32_t variantIndex, uint8_t voices);
void audio_NodeSamplesUnload(AUDIO_NODE* node, uint32_t variantIndex);
void audio_SoundStop(AUDIO_NODE* node);

// Hanging a parsed file under a set: the set node is created, the file's
// top-level nodes get it as parent and are appended to its children.
// Freeing unlinks the set from its parent and gives its pool slot back.
AUDIO_NODE* audio_SetHang(const char* setPath, AUDIO_NODE* firstTop);
void audio_SetUnlink(AUDIO_NODE* set);
