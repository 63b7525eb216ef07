/*
 * Runs the audio layer from start to shutdown on top of the platform calls and a shared tree of
 * sound nodes. audio_Init hangs the material set in that tree, and audio_CarInit then fills one
 * record per car, copying engine nodes from a set that cars of the same model share. One-shot
 * effects use a separate small pool of slots, and samples can also be loaded by plain identifier.
 * The PLAYING flag on a node decides what the stop functions touch and which effect slots are
 * free. Shutdown releases car and menu sounds before the platform layer ends, because releasing
 * them still calls it.
 */
#include "Source/g_audio.h"

#include <cstdio>
#include <cstring>

#include "PC/Source/Sound/audio.h"
#include "Source/g_Log.h"
#include "Source/g_audio_tweak.h"
#include "Source/g_audio_update.h"
#include "Source/g_main.h"

CAR_AUDIO audio_Cars[AUDIO_MAX_CARS];
// Records below this index are live; audio_CarInit raises it only on success and audio_CarsFree
// sets it back to 0.
uint8_t audio_CarCount = 0;

namespace {

enum : uint32_t { kMaterialsScript = 1, kSfxReuseClock = 2500 };
constexpr float kMaxLoadDistance = 150.0f, kIdMinDistance = 10.0f;

struct SFX_SLOT {
  AUDIO_NODE node;
  uint32_t started;  // front-end clock when the effect started
};
SFX_SLOT gSfx[AUDIO_SFX_SLOTS];
// The car image a record loaded for its model's set (the first record of a
// model), or none.
const void* gCarImages[AUDIO_MAX_CARS];
bool gMenuSoundsLoaded = false;
// Kept from audio_Init so that audio_Exit can free what was parsed from this image.
const void* gMaterialsImage = nullptr;
// Nodes used to load samples by identifier; they stay put because the
// driver remembers the node a sample was loaded through.
AUDIO_NODE gIdNode;

struct ENGINE_NAME {
  const char* name;
  uint8_t soundType, cls;
  bool continuous;  // voices by model count (b), else by car order (a)
};
// The names match exactly, case included. The eleven entries use sound types 1 to 11; the two
// built-in slots of a car take 12 and 13.
const ENGINE_NAME kEngineNames[] = {
    {"ENGINE", 1, 1, true},     {"NOTHROTTLE", 2, 1, true}, {"IDLING", 3, 2, true}, {"HARDTHROTTLE", 4, 1, true},
    {"HARDTHROTTLELOOP", 5, 1, true}, {"TURBO", 6, 1, false}, {"BOOM", 7, 2, false},  {"WHINE", 8, 1, false},
    {"CHATTER", 9, 1, false},   {"BIGBOOM", 10, 2, false},  {"GEARBOOMS", 11, 2, false},
};

const ENGINE_NAME* engineName(const char* name) {
  for (const ENGINE_NAME& e : kEngineNames)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

// Effects from 500 up: the sample they play, or 0 for none.
uint16_t remap(uint32_t id) {
  // The zero pair ends the search, so new pairs must stand before it.
  static const uint16_t kRemap[][2] = {{517, 149}, {521, 149}, {1455, 143}, {1456, 144}, {0, 0}};
  for (int i = 0; kRemap[i][0]; ++i)
    if (kRemap[i][0] == id) return kRemap[i][1];
  return 0;
}

// Finds a set among the children of the root, and gives none while there is no root.
AUDIO_NODE* setNode(const char* path) { return audio_Root ? audio_NodeFind(audio_Root->child, path) : nullptr; }

// Loads a file's image into a set under the tree; the set node or none.
AUDIO_NODE* hangFile(const char* path, const void* image) {
  AUDIO_NODE* first = nullptr;
  if (!audio_TweakFileParse(image, audio_ImageSize(image), &first)) return nullptr;
  AUDIO_NODE* set = audio_SetHang(path, first);
  // A parse that found no place in the tree is released here, so a caller that gets none has only
  // the loaded image left to give back.
  if (!set) audio_TweakFileFree(image);
  return set;
}

void builtInSlot(AUDIO_NODE* node, const char* name, uint16_t sample, float volume, float pitch, uint8_t soundType) {
  *node = AUDIO_NODE{};
  // The node was just cleared, so copying one character less than the size keeps a terminator even
  // for a long name.
  std::strncpy(node->name, name, AUDIO_NODE_NAME_SIZE - 1);
  node->sample = sample;
  node->volume = volume;
  node->pitch = pitch;
  node->cls = 3;
  node->soundType = soundType;
  node->flags = AUDIO_NODE_GAME_BUILT | AUDIO_NODE_POSITIONAL;
}

int loadId(uint16_t id, uint32_t flags, uint32_t voices) {
  gIdNode = AUDIO_NODE{};
  gIdNode.sample = id;
  gIdNode.flags = flags;
  gIdNode.volume = gIdNode.pitch = 1.0f;
  return audio_SampleLoadPlatform(&gIdNode, voices, kIdMinDistance, kMaxLoadDistance);
}

void unloadId(uint16_t id) {
  gIdNode = AUDIO_NODE{};
  gIdNode.sample = id;
  audio_SampleUnloadPlatform(&gIdNode);
}

const uint16_t kCollisionSamples[] = {162, 205, 206, 207};

}  // namespace

int audio_Init() {
  audio_TreeReset();
  std::memset(gSfx, 0, sizeof gSfx);
  if (!setNode("CAR_MATERIAL")) {
    const void* image = audio_LoadScriptPlatform(kMaterialsScript);
    if (!image) {
      LOG_ERROR("Could not get material audiostructs.", nullptr, nullptr);
      return 0;
    }
    if (!hangFile("CAR_MATERIAL", image)) return 0;
    gMaterialsImage = image;
  }
  if (!audio_InitPlatform()) {
    LOG_ERROR("Called by module ->", "audio_Init", nullptr);
    return 0;
  }
  game_Globals.audioMode = 0;
  return 1;
}

// The materials and their script are released even when the platform layer fails to end; that
// failure is reported last, through the return value.
int audio_Exit() {
  // Nothing of this run's frames is left for the next start.
  audio_StepValue = 0.0f;
  audio_SpeechDuck = 1.0f;
  audio_TrackFree();
  audio_CarsFree();
  audio_MenuSoundsFree();
  const int platform = audio_ExitPlatform();
  if (AUDIO_NODE* materials = setNode("CAR_MATERIAL")) {
    audio_SetUnlink(materials);
    audio_TweakFileFree(gMaterialsImage);
    gMaterialsImage = nullptr;
  }
  audio_FreeScriptPlatform(kMaterialsScript);
  if (!platform) {
    LOG_ERROR("Called by module ->", "audio_Exit", nullptr);
    return 0;
  }
  return 1;
}

// Builds the record at index audio_CarCount. A failure returns before the count is raised, so the
// half-filled record is cleared and reused by the next call.
int audio_CarInit(uint32_t model, uint32_t player) {
  if (audio_CarCount >= AUDIO_MAX_CARS) {
    LOG_ERROR("audio_CarInit-> No room for another car.", nullptr, nullptr);
    return 0;
  }
  const uint32_t k = audio_CarCount;
  CAR_AUDIO* r = &audio_Cars[k];
  std::memset(r, 0, sizeof *r);
  r->model = model;
  r->player = player;
  // Two digits always fit the eight bytes: model 7 gives "CAR_07", model 123 gives "CAR_23".
  std::snprintf(r->name, sizeof r->name, "CAR_%u%u", (model / 10) % 10, model % 10);
  // a is the car's place in the order, capped at 4; b counts the cars of this model so far, this
  // one included. The fifth car, being the second of its model, has a = 4 and b = 2, so its ENGINE
  // asks for 2 voices and its TURBO for 4.
  const uint32_t a = k + 1 < 4 ? k + 1 : 4;
  uint32_t b = 1;
  for (uint32_t i = 0; i < k; ++i)
    if (audio_Cars[i].model == model) ++b;
  gCarImages[k] = nullptr;
  // A later car of the same model finds the set already hung and loads no image, so its gCarImages
  // entry stays empty.
  AUDIO_NODE* set = setNode(r->name);
  if (!set) {
    // The image sits in the slot of the record, which is always 0..7.
    const void* image = audio_LoadCarPlatform(model, k);
    if (!image) {
      LOG_ERROR("Could not get car audiostructs.", nullptr, nullptr);
      return 0;
    }
    set = hangFile(r->name, image);
    if (!set) {
      audio_FreeCarPlatform(model, k);
      return 0;
    }
    gCarImages[k] = image;
  }
  uint8_t s = 0;
  for (AUDIO_NODE* child = set->child; child; child = child->next) {
    const ENGINE_NAME* e = engineName(child->name);
    // Nodes of the set whose names are not in the table are skipped and use up no slot.
    if (!e) continue;
    if (s == AUDIO_ENGINE_FILE_SLOTS) {
      LOG_WARNING("audio_CarInit-> More than eleven engine sounds in ", r->name, nullptr);
      break;
    }
    // The copy gives each car its own flags and state, but its params pointer still leads to the
    // list of the shared set.
    AUDIO_NODE* copy = &r->engineNodes[s];
    *copy = *child;
    audio_NodeParamsGet(copy, &r->engine[s], 0);
    // Class and sound type come from the table and replace whatever the copied node held.
    copy->cls = e->cls;
    copy->soundType = e->soundType;
    r->engine[s].carIndex = uint8_t(k);
    r->engine[s].basePan = copy->pan;
    copy->flags |= AUDIO_NODE_POSITIONAL;
    audio_NodeSamplesLoad(copy, 0, uint8_t(e->continuous ? b : a));
    ++s;
  }
  // The built-in pair follows directly after the file slots. With at most 11 of those, the pair
  // ends at index 12, the last of the 13 slots.
  builtInSlot(&r->engineNodes[s], "GEARCHANGE", 160, 0.45f, 0.9f, 12);
  builtInSlot(&r->engineNodes[s + 1], "HANDBRAKE", 161, 1.0f, 1.0f, 13);
  for (int i = 0; i < 2; ++i) {
    audio_NodeParamsGet(&r->engineNodes[s + i], &r->engine[s + i], 0);
    r->engineNodes[s + i].categoryOffset = 0;
    r->engine[s + i].carIndex = uint8_t(k);
    audio_NodeSamplesLoad(&r->engineNodes[s + i], 0, uint8_t(a));
  }
  r->engineSlotCount = uint8_t(s + 2);
  // Every car loads these samples again, and audio_CarsFree unloads them once per car. Sample 162
  // is the one without a position.
  for (uint16_t id : kCollisionSamples)
    loadId(id, id == 162 ? AUDIO_NODE_GAME_BUILT : AUDIO_NODE_GAME_BUILT | AUDIO_NODE_POSITIONAL, a);
  for (auto& pair : r->rolling)
    for (SOUND_INSTANCE& i : pair) i.material = 0xFF;
  for (auto& pair : r->contact)
    for (SOUND_INSTANCE& i : pair) i.material = 0xFF;
  r->impactArmed = 1;
  ++audio_CarCount;
  return 1;
}

// Stops the sounds and leaves nodes, modifiers and samples in place. Engine slots past
// engineSlotCount were never filled and are not visited.
void audio_CarSoundsStop(CAR_AUDIO* r) {
  auto stop = [](AUDIO_NODE* n) {
    if (n->flags & AUDIO_NODE_PLAYING) audio_SoundStop(n);
  };
  for (uint8_t s = 0; s < r->engineSlotCount; ++s) stop(&r->engineNodes[s]);
  for (auto& pair : r->rollingNodes)
    for (AUDIO_NODE& n : pair) stop(&n);
  for (auto& pair : r->contactNodes)
    for (AUDIO_NODE& n : pair) stop(&n);
}

// Each car is silenced before its modifiers and samples go. The count drops to 0 only at the end,
// as the loop and the image search still read the records.
int audio_CarsFree() {
  for (uint32_t k = 0; k < audio_CarCount; ++k) {
    CAR_AUDIO* r = &audio_Cars[k];
    audio_CarSoundsStop(r);
    for (auto& pair : r->rolling)
      for (SOUND_INSTANCE& i : pair) audio_ModifierFree(i.modifier), i.modifier = nullptr;
    for (auto& pair : r->contact)
      for (SOUND_INSTANCE& i : pair) audio_ModifierFree(i.modifier), i.modifier = nullptr;
    for (uint16_t id : kCollisionSamples) unloadId(id);
    AUDIO_NODE* set = setNode(r->name);
    for (uint8_t s = 0; s < r->engineSlotCount; ++s) {
      audio_ModifierFree(r->engine[s].modifier);
      r->engine[s].modifier = nullptr;
      // The first car of a model unlinks the set below, so later cars of that model find none.
      // Their params pointers lead into that released set and must not be walked.
      if (!set) continue;
      // Every variant record of the slot, or the single sample.
      uint32_t records = 0;
      for (const AUDIO_PARAM* p = r->engineNodes[s].params; p; p = p->next)
        if (p->type & AUDIO_PARAM_VARIANTS) ++records;
      // A slot with three variant records unloads variants 0, 1 and 2; a slot without variants
      // unloads just number 0.
      if (!r->engine[s].variants) records = 1;
      for (uint32_t v = 0; v < records; ++v) audio_NodeSamplesUnload(&r->engineNodes[s], v);
      r->engineNodes[s].flags &= ~uint32_t(AUDIO_NODE_LOADED);
    }
    if (set) {
      audio_SetUnlink(set);
      // The image is released under the index of the record that loaded it, the same slot number
      // that was given to audio_LoadCarPlatform.
      for (uint32_t i = 0; i <= k; ++i)
        if (gCarImages[i] && audio_Cars[i].model == r->model) {
          audio_TweakFileFree(gCarImages[i]);
          audio_FreeCarPlatform(r->model, i);
          gCarImages[i] = nullptr;
        }
    }
  }
  audio_CarCount = 0;
  return 1;
}

// Takes the first free slot after reclaiming finished ones. PLAYING is set only once loading and
// starting have both worked, so every early return leaves the slot free.
AUDIO_NODE* audio_SfxPlay(uint32_t flags, uint16_t sample, float volume, float pitch, const float* position) {
  SFX_SLOT* free = nullptr;
  for (SFX_SLOT& slot : gSfx) {
    // An effect must be silent and also older than the limit. One started at clock 1000 keeps its
    // slot at 3500 and gives it up from 3501.
    if ((slot.node.flags & AUDIO_NODE_PLAYING) && !audio_IsPlayingPlatform(&slot.node) &&
        game_Globals.frontEndClock - slot.started > kSfxReuseClock) {
      audio_StopPlatform(&slot.node);
      slot.node.flags &= ~uint32_t(AUDIO_NODE_PLAYING);
    }
    if (!free && !(slot.node.flags & AUDIO_NODE_PLAYING)) free = &slot;
  }
  if (!free) return nullptr;
  AUDIO_NODE* n = &free->node;
  *n = AUDIO_NODE{};
  n->sample = sample;
  n->volume = volume;
  n->pitch = pitch;
  n->flags = (flags & 0xFFFFu) | AUDIO_NODE_GAME_BUILT;
  // Samples in this range play at twice the requested pitch, so 0.9 becomes 1.8.
  if (sample >= 330 && sample <= 499) n->pitch *= 2.0f;
  if (sample >= 500) {
    // For example, effect 517 plays sample 149, looped and positional whatever flags were passed.
    // An effect without a mapping plays nothing.
    n->sample = remap(sample);
    if (!n->sample) return nullptr;
    n->flags |= AUDIO_NODE_LOOP | AUDIO_NODE_POSITIONAL;
  }
  if (!audio_SampleLoadPlatform(n, 1, kIdMinDistance, kMaxLoadDistance) || !audio_PlayPlatform(n, position))
    return nullptr;
  n->flags |= AUDIO_NODE_PLAYING;
  free->started = game_Globals.frontEndClock;
  return n;
}

// Stops every flagged slot at once, without the age test of audio_SfxPlay, and leaves the whole
// pool free.
void audio_SfxStopAll() {
  for (SFX_SLOT& slot : gSfx)
    if (slot.node.flags & AUDIO_NODE_PLAYING) {
      audio_StopPlatform(&slot.node);
      slot.node.flags &= ~uint32_t(AUDIO_NODE_PLAYING);
    }
}

int audio_SampleLoadById(uint32_t sample) {
  if (sample < 500) return loadId(uint16_t(sample), AUDIO_NODE_GAME_BUILT | AUDIO_NODE_POSITIONAL, 2);
  const uint16_t to = remap(sample);
  // An effect without a mapping has nothing to load and counts as success.
  return to ? loadId(to, AUDIO_NODE_GAME_BUILT | AUDIO_NODE_POSITIONAL, 4) : 1;
}

void audio_SampleUnloadById(uint32_t sample) {
  const uint16_t id = sample < 500 ? uint16_t(sample) : remap(sample);
  if (id) unloadId(id);
}

int audio_MenuSoundsLoad() {
  // The flag makes repeated calls harmless: a second load is skipped, and freeing does nothing
  // unless a load came first.
  if (gMenuSoundsLoaded) return 1;
  for (uint16_t id = 219; id <= 230; ++id) loadId(id, AUDIO_NODE_GAME_BUILT, 6);
  gMenuSoundsLoaded = true;
  return 1;
}

void audio_MenuSoundsFree() {
  if (!gMenuSoundsLoaded) return;
  for (uint16_t id = 219; id <= 230; ++id) unloadId(id);
  gMenuSoundsLoaded = false;
}

int audio_NodeSoundStop(AUDIO_NODE* node) {
  if (!node) return 1;
  // The category offset is read and stored in the node before the platform stop.
  node->categoryOffset = audio_NodeCategoryOffset(node);
  audio_StopPlatform(node);
  const uint32_t id = audio_NodeSampleId(node);
  // Samples 330 to 499 are unloaded as soon as they stop; others stay loaded until they are
  // released elsewhere.
  if (id >= 330 && id <= 499) audio_SampleUnloadPlatform(node);
  node->flags &= ~uint32_t(AUDIO_NODE_PLAYING);
  return 1;
}
