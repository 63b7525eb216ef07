// The track's sound set: its file under TRACK > LL > NAME, its step table,
// the environment sounds' voices, the pace-note set, the samples of the
// track's materials and the fixed race samples.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "PC/Source/Sound/audio.h"
#include "Source/g_Log.h"
#include "Source/g_audio_material.h"
#include "Source/g_audio_tweak.h"
#include "Source/g_audio_update.h"

namespace {

enum { kStaticSteps = 50 };
// Stands in while no track table is present, so that gSteps is never null and
// audio_StepTableLookup needs no special case.
const AUDIO_STEP_ENTRY kStaticTable[kStaticSteps] = {};
const AUDIO_STEP_ENTRY* gSteps = kStaticTable;
uint32_t gStepCount = kStaticSteps;
bool gTrackLoaded = false;
uint32_t gTrackLocation = 0;
const void* gTrackImage = nullptr;
// Kept after loading because audio_TrackFree finds the set again by this path.
char gSetPath[40];
AUDIO_NODE gFixedNode;

const char* const kFixedNodes[] = {"CAR_MATERIAL_IMPULSE_WINVISIBLE", "CAR_MATERIAL_FRICTION_WINVISIBLE",
                                   "CAR_MATERIAL_IMPULSE_WCARBODY", "CAR_MATERIAL_FRICTION_WCARBODY",
                                   "CAR_MATERIAL_IMPULSE_WSPRINGS"};

bool fixedSample(uint16_t id) {
  if (id >= 285 && id <= 308) return id != 287 && id != 289 && id != 290;
  if (id >= 311 && id <= 314) return true;
  for (uint16_t k : {150, 140, 136, 137, 138, 139, 141, 142, 203, 204})
    if (id == k) return true;
  return false;
}

void fixedSamples(bool load) {
  // The bounds are the lowest and highest numbers fixedSample accepts; a new number outside them
  // would need wider bounds to be reached.
  for (uint16_t id = 136; id <= 314; ++id) {
    if (!fixedSample(id)) continue;
    // One scratch node serves every number. It is cleared on each pass, so the loop flag of 141
    // and 142 does not carry over to the next sample.
    gFixedNode = AUDIO_NODE{};
    gFixedNode.sample = id;
    gFixedNode.flags = AUDIO_NODE_GAME_BUILT | (id == 141 || id == 142 ? uint32_t(AUDIO_NODE_LOOP) : 0u);
    if (load) audio_SampleLoadPlatform(&gFixedNode, 1, 10.0f, 150.0f);
    else audio_SampleUnloadPlatform(&gFixedNode);
  }
}

AUDIO_NODE* find(const char* path) { return audio_NodeFind(audio_Root->child, path); }

// The first variant list of a node (or none).
const AUDIO_PARAM* firstVariants(const AUDIO_NODE* n) {
  return n->flags & AUDIO_NODE_VARIANTS ? audio_NodeParamFind(n, AUDIO_PARAM_VARIANTS) : nullptr;
}
// A list ends at its first 0 or after AUDIO_MAX_VARIANTS entries, whichever comes first.
bool inList(const AUDIO_PARAM* v, uint16_t sample) {
  for (int i = 0; i < AUDIO_MAX_VARIANTS && v->payload[i]; ++i)
    if (v->payload[i] == sample) return true;
  return false;
}
// A node with variants is compared by its list and not by its sample field, which
// audio_NodeSamplesLoad overwrites as it goes through the list. For two lists one common number is
// enough.
bool shareSample(const AUDIO_NODE* a, const AUDIO_NODE* b) {
  const AUDIO_PARAM* va = firstVariants(a);
  const AUDIO_PARAM* vb = firstVariants(b);
  if (!va && !vb) return a->sample == b->sample;
  if (!va) return inList(vb, a->sample);
  if (!vb) return inList(va, b->sample);
  for (int i = 0; i < AUDIO_MAX_VARIANTS && va->payload[i]; ++i)
    if (inList(vb, va->payload[i])) return true;
  return false;
}

// Loads each environment sound with as many voices as may be heard together: itself, plus every
// other node that shares a sample and lies nearer than twice its own maximum distance. With a
// maximum of 100, a neighbour 180 away adds a voice and one 220 away does not.
void loadEnvironment(AUDIO_NODE* env) {
  for (AUDIO_NODE* a = env ? env->child : nullptr; a; a = a->next) {
    SOUND_INSTANCE ia{};
    audio_NodeParamsGet(a, &ia, 0);
    // Only the vector record is needed, and it belongs to the node, so the modifier can go back to
    // the pool at once.
    audio_ModifierFree(ia.modifier);
    const float reach = 2.0f * (ia.vector ? audio_NodeDistanceGet(&ia, AUDIO_DISTANCE_MAX) : 150.0f);
    // audio_NodeVectorGet writes nothing for a node without a vector, so the zeros place such a
    // node at the origin.
    float pa[3] = {0, 0, 0};
    audio_NodeVectorGet(a, pa);
    uint32_t voices = 1;
    for (AUDIO_NODE* b = env->child; b; b = b->next) {
      if (b == a || !shareSample(a, b)) continue;
      float pb[3] = {0, 0, 0};
      audio_NodeVectorGet(b, pb);
      const float d = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                                (pa[2] - pb[2]) * (pa[2] - pb[2]));
      if (d < reach) ++voices;
    }
    audio_NodeSamplesLoad(a, 0, uint8_t(voices > 255 ? 255 : voices));
  }
}

void materials(uint64_t mask, bool load) {
  char path[64];
  auto one = [&](int32_t m, AUDIO_MATERIAL_KIND kind, bool slide, uint8_t voices) {
    if (!audio_MaterialNodeName(m, kind, slide, path, sizeof path)) return;
    AUDIO_NODE* n = find(path);
    if (!n) return;
    if (load) {
      // The flag has to be set before loading, since audio_NodeParamsGet reads the vector, and
      // with it the minimum distance, only from positional nodes. It also marks the node for
      // unloadChildren.
      n->flags |= AUDIO_NODE_POSITIONAL;
      audio_NodeSamplesLoad(n, 0, voices);
    }
  };
  for (int32_t m = 0; m < 62; ++m) {
    // Bit m stands for material m, so a mask of 0x5 loads materials 0 and 2.
    if (!(mask >> m & 1)) continue;
    one(m, AUDIO_MATERIAL_OUTSIDE, false, 1);
    one(m, AUDIO_MATERIAL_OUTSIDE, true, 1);
    one(m, AUDIO_MATERIAL_INSIDE, false, 1);
    one(m, AUDIO_MATERIAL_INSIDE, true, 1);
    one(m, AUDIO_MATERIAL_FRICTION, false, 1);
    // Two voices match the two impact slots of a car, where a second hit may sound over the first.
    one(m, AUDIO_MATERIAL_IMPULSE, false, 2);
  }
  // These nodes are loaded whatever the mask says.
  for (const char* name : kFixedNodes)
    if (AUDIO_NODE* n = find(name)) {
      n->flags |= AUDIO_NODE_POSITIONAL;
      audio_NodeSamplesLoad(n, 0, 2);
    }
}

// With positionalOnly, just the nodes marked by the positional flag are unloaded, and the mark is
// removed so that the next track starts with none.
void unloadChildren(AUDIO_NODE* parent, bool positionalOnly) {
  for (AUDIO_NODE* n = parent ? parent->child : nullptr; n; n = n->next) {
    if (positionalOnly && !(n->flags & AUDIO_NODE_POSITIONAL)) continue;
    if (positionalOnly) n->flags &= ~uint32_t(AUDIO_NODE_POSITIONAL);
    audio_NodeSamplesUnload(n, 0);
  }
}

}  // namespace

int audio_TrackInit(uint32_t trackId, uint64_t materialMask, uint32_t trackMode) {
  static const char* const kNames[] = {"SHORT", "MEDIUM", "LONG", "SBS", "ST1", "ST2", "ST3", "ST4",
                                       "ST5", "ST6", "EXTRA1", "EXTRA2", "EXTRA3", "EXTRA4", "EXTRA5"};
  const uint32_t location = trackId >> 16, track = trackId & 0xFFFF;
  // Checked before the old track is freed, so a bad id leaves that track loaded. A failure further
  // down leaves no track loaded.
  if (track > 14 || !audio_Root) return 0;
  if (gTrackLoaded) audio_TrackFree();
  audio_SpeechDuck = 1.0f;
  gTrackLocation = location;
  // The underscores separate tree levels, so no name in the table may contain one. Id 0x000C0003
  // is location 12, track 3 and gives TRACK_12_SBS. Only the last two digits of the location are
  // used.
  std::snprintf(gSetPath, sizeof gSetPath, "TRACK_%u%u_%s", (location / 10) % 10, location % 10, kNames[track]);
  AUDIO_NODE* set = find(gSetPath);
  if (!set) {
    const void* image = audio_LoadTrackPlatform(trackId);
    if (!image) {
      LOG_ERROR("Could not get track audiostructs.", nullptr, nullptr);
      return 0;
    }
    AUDIO_NODE* first = nullptr;
    if (!audio_TweakFileParse(image, audio_ImageSize(image), &first)) {
      audio_FreeTrackPlatform();
      return 0;
    }
    set = audio_SetHang(gSetPath, first);
    if (!set) {
      // Once parsing has succeeded, the parsed file has to be given back before the image itself;
      // the failed parse above frees only the image.
      audio_TweakFileFree(image);
      audio_FreeTrackPlatform();
      return 0;
    }
    gTrackImage = image;
  }
  const AUDIO_STEP_ENTRY* steps = nullptr;
  const uint32_t count = audio_TweakStepTable(gTrackImage, &steps);
  gSteps = count ? steps : kStaticTable;
  gStepCount = count ? count : uint32_t(kStaticSteps);

  AUDIO_NODE* env = audio_NodeFind(set->child, "ENV");
  // Clears all views, so it has to come before the environment and pace-note sets are stored in
  // them.
  std::memset(audio_Views, 0, sizeof audio_Views);
  for (VIEW_AUDIO& v : audio_Views) v.environmentSet = env;
  loadEnvironment(env);
  AUDIO_NODE* notes = audio_NodeFind(set->child, trackMode & 1 ? "SPEECH_REVERSE" : "SPEECH_NORMAL");
  audio_Views[0].paceNoteSet = notes;
  for (AUDIO_NODE* n = notes ? notes->child : nullptr; n; n = n->next) audio_NodeSamplesLoad(n, 0, 1);
  materials(materialMask, true);
  fixedSamples(true);
  std::memset(audio_LevelSeen, 0, sizeof audio_LevelSeen);
  // Set last, so that after a failed start audio_TrackFree has nothing to undo and returns at
  // once.
  gTrackLoaded = true;
  return 1;
}

int audio_TrackFree() {
  if (!gTrackLoaded) return 1;
  // Playing environment sounds are stopped before their samples are unloaded.
  for (VIEW_AUDIO& v : audio_Views)
    for (AUDIO_NODE& n : v.environmentNodes)
      if (n.flags & AUDIO_NODE_PLAYING) audio_SoundStop(&n);
  for (const char* group : {"CAR_MATERIAL_INSIDE", "CAR_MATERIAL_OUTSIDE", "CAR_MATERIAL_FRICTION",
                            "CAR_MATERIAL_IMPULSE"})
    unloadChildren(find(group), true);
  AUDIO_NODE* set = find(gSetPath);
  if (set) {
    unloadChildren(audio_NodeFind(set->child, "ENV"), false);
    unloadChildren(audio_NodeFind(set->child, "SPEECH_NORMAL"), false);
    unloadChildren(audio_NodeFind(set->child, "SPEECH_REVERSE"), false);
    // The parent is noted first, as the location node goes too once its last set is gone.
    // Otherwise each new location would use up another pool slot.
    AUDIO_NODE* location = set->parent;
    audio_SetUnlink(set);
    if (location && !location->child) audio_SetUnlink(location);
  }
  // Freed only after the set is unlinked, so that no path lookup can still reach the file's nodes.
  audio_TweakFileFree(gTrackImage);
  gTrackImage = nullptr;
  audio_FreeTrackPlatform();
  fixedSamples(false);
  for (VIEW_AUDIO& v : audio_Views) v.environmentSet = v.paceNoteSet = nullptr;
  gSteps = kStaticTable;
  gStepCount = uint32_t(kStaticSteps);
  gTrackLoaded = false;
  return 1;
}

bool audio_TrackLoaded() { return gTrackLoaded; }
uint32_t audio_TrackLocation() { return gTrackLocation; }

// Returns the value of the first entry whose key is not below the one asked for, without
// interpolation, so the keys must ascend. With keys 10, 20 and 30, key 15 gives the value at 20,
// and key 31 gives the last value.
float audio_StepTableLookup(int32_t key) {
  if (!gStepCount) return 0.0f;
  for (uint32_t i = 0; i < gStepCount; ++i)
    if (int32_t(gSteps[i].key) >= key) return gSteps[i].value;
  return gSteps[gStepCount - 1].value;
}
