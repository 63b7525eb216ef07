/*
 * Keeps the named tree in which all sound nodes are found, and turns a node's records into a
 * SOUND_INSTANCE. audio_TreeReset has to run first: it builds the fixed top and empties both
 * pools. A parsed file is then hung below a pool node by audio_SetHang, found by paths split at
 * underscores, and taken out again by audio_SetUnlink. Loading and unloading samples both go
 * through audio_NodeParamsGet, which may take a curve modifier that its caller has to give back.
 */
#include "Source/g_audio_tree.h"

#include <cstddef>
#include <cstring>

#include "PC/Source/Sound/audio.h"
#include "Source/g_Log.h"

AUDIO_NODE* audio_Root = nullptr;

namespace {

// The top nodes are fixed objects outside the pool, so they use none of its slots.
AUDIO_NODE gRoot, gMenu, gTrack, gCar;
AUDIO_NODE gPool[AUDIO_NODE_POOL_SIZE];
uint8_t gPoolUsed[AUDIO_NODE_POOL_SIZE];
AUDIO_MODIFIER gModifiers[AUDIO_MODIFIER_POOL_SIZE];
bool gModifiersReported = false;

void builtIn(AUDIO_NODE* node, const char* name, uint32_t flags, AUDIO_NODE* parent, AUDIO_NODE* next) {
  *node = AUDIO_NODE{};
  // The node was just cleared and one byte is left out of the copy, so the name always ends in 0.
  std::strncpy(node->name, name, AUDIO_NODE_NAME_SIZE - 1);
  node->flags = flags;
  node->volume = 1.0f;
  node->pitch = 1.0f;
  node->parent = parent;
  node->next = next;
}

// The next "_"-separated component of a path into out; false when it is
// longer than a node name holds.
bool component(const char** path, char out[AUDIO_NODE_NAME_SIZE]) {
  const char* p = *path;
  const char* end = std::strchr(p, '_');
  const size_t length = end ? size_t(end - p) : std::strlen(p);
  // An equal length is refused as well, because the closing 0 needs a byte of its own.
  if (length >= AUDIO_NODE_NAME_SIZE) return false;
  std::memcpy(out, p, length);
  out[length] = 0;
  *path = end ? end + 1 : nullptr;
  return true;
}

AUDIO_NODE* sibling(AUDIO_NODE* first, const char* name) {
  for (AUDIO_NODE* n = first; n; n = n->next)
    if (std::strcmp(n->name, name) == 0) return n;
  return nullptr;
}

// Takes a single node or a whole chain and keeps the links within it. Walking the address of each
// link covers a parent without children in the same way.
void appendChild(AUDIO_NODE* parent, AUDIO_NODE* chain) {
  AUDIO_NODE** at = &parent->child;
  while (*at) at = &(*at)->next;
  *at = chain;
}

// The n-th record (from 0) with the type among the node's records, wrapping
// to the first when there are fewer.
const AUDIO_PARAM* nthParam(const AUDIO_NODE* node, uint16_t type, uint32_t n) {
  const AUDIO_PARAM* first = audio_NodeParamFind(node, type);
  const AUDIO_PARAM* p = first;
  // Running past the end gives the first record and does not count on around: with two records, n
  // = 3 gives the first, not the second.
  for (uint32_t k = 0; p && k < n; ++k) {
    p = p->next;
    while (p && !(p->type & type)) p = p->next;
  }
  return p ? p : first;
}

}  // namespace

// All pool nodes and modifiers count as free afterwards, so pointers to them from before the call
// must no longer be used.
void audio_TreeReset() {
  builtIn(&gRoot, "ROOT", AUDIO_NODE_ROOT, nullptr, nullptr);
  builtIn(&gMenu, "MENU", AUDIO_NODE_GROUP, &gRoot, &gTrack);
  builtIn(&gTrack, "TRACK", AUDIO_NODE_GROUP, &gRoot, &gCar);
  builtIn(&gCar, "CAR", AUDIO_NODE_GROUP, &gRoot, nullptr);
  gRoot.child = &gMenu;
  std::memset(gPoolUsed, 0, sizeof gPoolUsed);
  std::memset(gModifiers, 0, sizeof gModifiers);
  gModifiersReported = false;
  audio_Root = &gRoot;
}

// Goes down one level per component, starting among first and its siblings. CAR_MATERIAL is looked
// up as CAR in that row and then as MATERIAL among its children. component sets path to null after
// the last part, which is how a match is known to be final.
AUDIO_NODE* audio_NodeFind(AUDIO_NODE* first, const char* path) {
  char name[AUDIO_NODE_NAME_SIZE];
  AUDIO_NODE* among = first;
  while (path && among) {
    if (!component(&path, name)) return nullptr;
    AUDIO_NODE* match = sibling(among, name);
    if (!match || !path) return match;
    among = match->child;
  }
  return nullptr;
}

// Nodes created before a failure stay in the tree. A null path gives back the parent itself.
AUDIO_NODE* audio_NodeFindOrCreate(AUDIO_NODE* parent, const char* path) {
  char name[AUDIO_NODE_NAME_SIZE];
  AUDIO_NODE* at = parent;
  while (at && path) {
    if (!component(&path, name)) return nullptr;
    AUDIO_NODE* found = sibling(at->child, name);
    if (!found) {
      int slot = 0;
      while (slot < AUDIO_NODE_POOL_SIZE && gPoolUsed[slot]) ++slot;
      if (slot == AUDIO_NODE_POOL_SIZE) {
        LOG_ERROR("audio_NodeFindOrCreate-> No free audio node for ", name, nullptr);
        return nullptr;
      }
      gPoolUsed[slot] = 1;
      found = &gPool[slot];
      *found = AUDIO_NODE{};
      std::memcpy(found->name, name, sizeof name);
      found->flags = AUDIO_NODE_GROUP;
      // A group node has no sound of its own; the field holds its pool index.
      found->sample = uint16_t(slot);
      found->parent = at;
      appendChild(at, found);
    }
    at = found;
  }
  return at;
}

const AUDIO_PARAM* audio_NodeParamFind(const AUDIO_NODE* node, uint16_t typeMask) {
  return audio_ParamFind(node, typeMask);
}

// Leaves out untouched when there is no vector record, so the caller has to give it a starting
// value.
void audio_NodeVectorGet(const AUDIO_NODE* node, float out[3]) {
  const AUDIO_PARAM* v = audio_NodeParamFind(node, AUDIO_PARAM_VECTOR);
  if (!v) return;
  float values[5];
  audio_ParamValues(v, values);
  for (int i = 0; i < 3; ++i) out[i] = values[i];
}

uint16_t audio_NodeCategoryOffset(const AUDIO_NODE* node) {
  static const struct {
    const char* name;
    uint16_t offset;
  } kCategories[] = {{"CAR", AUDIO_CATEGORY_CAR},
                     {"MATERIAL", AUDIO_CATEGORY_MATERIAL},
                     {"SPEECH", AUDIO_CATEGORY_SPEECH},
                     {"ENV", AUDIO_CATEGORY_ENV}};
  // The search begins at the parent and ends below the root, and the nearest match wins: a node
  // under CAR and MATERIAL gets 180, not 0. The node's own name is not looked at.
  for (const AUDIO_NODE* a = node ? node->parent : nullptr; a && a->parent; a = a->parent)
    for (const auto& c : kCategories)
      if (std::strcmp(a->name, c.name) == 0) return c.offset;
  return 0;
}

// Fills in only what comes from the node; timers, gain and, without a vector, the position stay as
// they were. The instance must be cleared or hold a valid modifier beforehand, since a modifier
// that is already there is used again.
void audio_NodeParamsGet(AUDIO_NODE* node, SOUND_INSTANCE* instance, uint32_t variantIndex) {
  instance->node = node;
  instance->vector = nullptr;
  if (node->flags & AUDIO_NODE_POSITIONAL) {
    instance->vector = audio_NodeParamFind(node, AUDIO_PARAM_VECTOR);
    if (instance->vector) {
      float values[5];
      audio_ParamValues(instance->vector, values);
      for (int i = 0; i < 3; ++i) instance->position[i] = values[i];
    }
  }
  instance->envelope = node->flags & AUDIO_NODE_ENVELOPE ? audio_NodeParamFind(node, AUDIO_PARAM_ENVELOPE) : nullptr;
  instance->variants = nullptr;
  instance->variantCount = 0;
  if (node->flags & AUDIO_NODE_VARIANTS) {
    const AUDIO_PARAM* v = nthParam(node, AUDIO_PARAM_VARIANTS, variantIndex);
    uint8_t count = 0;
    while (v && count < AUDIO_MAX_VARIANTS && v->payload[count]) ++count;
    // A record that starts with 0 lists no variants: the node plays as one
    // without them, so no caller ever picks from an empty list.
    instance->variants = count ? v : nullptr;
    instance->variantCount = count;
  }
  for (int c = 0; c < 3; ++c) {
    // Each curve has two flag bits, four places apart: 0x30000, 0x300000 and 0x3000000. A curve is
    // read only if one of its bits is set and both its x and y records exist.
    const uint32_t inputs = 0x30000u << (4 * c);
    if (!(node->flags & inputs)) continue;
    const AUDIO_PARAM* xs = audio_NodeParamFind(node, uint16_t(AUDIO_PARAM_CURVE_X0 << c));
    const AUDIO_PARAM* ys = audio_NodeParamFind(node, uint16_t(AUDIO_PARAM_CURVE_Y0 << c));
    if (!xs || !ys) continue;
    if (!instance->modifier) instance->modifier = audio_ModifierAlloc();
    if (!instance->modifier) continue;  // no curve rather than points stored through none
    float x[5], y[5];
    audio_ParamValues(xs, x);
    audio_ParamValues(ys, y);
    for (int i = 0; i < 5; ++i) {
      instance->modifier->curve[c][i][0] = x[i];
      instance->modifier->curve[c][i][1] = y[i];
    }
  }
  // Written to the node itself, where audio_NodeDistanceGet reads it for sounds without a vector.
  node->categoryOffset = audio_NodeCategoryOffset(node);
}

AUDIO_MODIFIER* audio_ModifierAlloc() {
  for (AUDIO_MODIFIER& m : gModifiers)
    if (!m.inUse) {
      m.inUse = 1;
      return &m;
    }
  if (!gModifiersReported) LOG_WARNING("audio_ModifierAlloc-> All curve modifiers are in use.", nullptr, nullptr);
  gModifiersReported = true;
  return nullptr;
}

// Clearing the record also clears inUse, which is what frees it, and lets the next user start with
// all curves at 0.
void audio_ModifierFree(AUDIO_MODIFIER* modifier) {
  if (modifier) std::memset(modifier, 0, sizeof *modifier);
}

float audio_NodeDistanceGet(const SOUND_INSTANCE* instance, int which) {
  if (which != AUDIO_DISTANCE_MIN && which != AUDIO_DISTANCE_MAX) return 0.0f;
  if (instance->vector) {
    float values[5];
    audio_ParamValues(instance->vector, values);
    // The vector record holds x, y, z, minimum and maximum, so 4 and 5 select the fourth and fifth
    // values.
    return values[which - 1];
  }
  if (which == AUDIO_DISTANCE_MAX) return 120.0f;
  const uint16_t offset = instance->node ? instance->node->categoryOffset : 0;
  // Without a vector the minimum is 25 for materials, 15 for environment and speech, and 20 for
  // the rest.
  return offset == 0 ? 20.0f : offset == AUDIO_CATEGORY_MATERIAL ? 25.0f : 15.0f;
}

int audio_NodeSamplesLoad(AUDIO_NODE* node, uint32_t variantIndex, uint8_t voices) {
  SOUND_INSTANCE scratch{};
  audio_NodeParamsGet(node, &scratch, variantIndex);
  const float minimum = audio_NodeDistanceGet(&scratch, AUDIO_DISTANCE_MIN);
  bool all = true;
  if (!scratch.variants) {
    all = audio_SampleLoadPlatform(node, voices, minimum, 150.0f) == 1;
  } else {
    for (uint8_t i = 0; i < scratch.variantCount; ++i) {
      // The platform call takes its sample number from the node, so each variant is put there in
      // turn, and the last one remains afterwards.
      node->sample = scratch.variants->payload[i];
      if (audio_SampleLoadPlatform(node, voices, minimum, 150.0f) != 1) all = false;
    }
  }
  // One failed variant does not stop the others from loading, but it keeps the node from being
  // marked as loaded.
  if (all) node->flags |= AUDIO_NODE_LOADED;
  audio_ModifierFree(scratch.modifier);
  return all ? 1 : 0;
}

// Needs the same variantIndex as the load, or a different list would be unloaded.
void audio_NodeSamplesUnload(AUDIO_NODE* node, uint32_t variantIndex) {
  SOUND_INSTANCE scratch{};
  audio_NodeParamsGet(node, &scratch, variantIndex);
  if (!scratch.variants) {
    audio_SampleUnloadPlatform(node);
  } else {
    for (uint8_t i = 0; i < scratch.variantCount; ++i) {
      node->sample = scratch.variants->payload[i];
      audio_SampleUnloadPlatform(node);
    }
  }
  node->flags &= ~uint32_t(AUDIO_NODE_LOADED);
  audio_ModifierFree(scratch.modifier);
}

void audio_SoundStop(AUDIO_NODE* node) {
  // The flags go at once and no fade is played, so code that looks for a silent slot can use this
  // one straight away.
  node->flags &= ~uint32_t(AUDIO_NODE_FADING_IN | AUDIO_NODE_PLAYING | AUDIO_NODE_FADING_OUT);
  audio_StopPlatform(node);
}

AUDIO_NODE* audio_SetHang(const char* setPath, AUDIO_NODE* firstTop) {
  AUDIO_NODE* set = audio_NodeFindOrCreate(audio_Root, setPath);
  if (!set) return nullptr;
  // Only the top level needs a new parent. These links let audio_NodeCategoryOffset climb from a
  // file's node to the names above the set.
  for (AUDIO_NODE* n = firstTop; n; n = n->next) n->parent = set;
  if (firstTop) appendChild(set, firstTop);
  return set;
}

// The children are let go, not freed; their memory stays with whoever loaded the file. The pool
// slot may be given to another node right away, so no pointer to the set may be kept.
void audio_SetUnlink(AUDIO_NODE* set) {
  if (!set) return;
  if (set->parent) {
    for (AUDIO_NODE** at = &set->parent->child; *at; at = &(*at)->next)
      if (*at == set) {
        *at = set->next;
        break;
      }
  }
  const std::ptrdiff_t slot = set - gPool;
  if (slot >= 0 && slot < AUDIO_NODE_POOL_SIZE) gPoolUsed[slot] = 0;
  set->child = nullptr;
  set->next = nullptr;
}
