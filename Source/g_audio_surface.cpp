/*
 * Picks and drives the sounds a car makes on the ground and against what it touches.
 * audio_CarSurfacesUpdate copies the frame's state into CAR_AUDIO and fills silent slots with
 * copies of material nodes, but starts no sound. audio_CarSurfacesSound later visits the filled
 * slots through audio_Current.instance, and the group handlers start, hold, fade or stop them by
 * the material and levels the update left. A slot with material 0xFF is passed over, and a slot
 * that is playing is not refilled.
 */
#include "Source/g_audio_surface.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Sound/audio.h"
#include "Source/g_audio_material.h"

namespace {

constexpr uint8_t kNone = 0xFF;
enum : uint8_t { kRolling = 25, kSlide = 30, kFriction = 40, kImpact = 41 };

// The search starts at the root's children, so the built path has to begin with a top-level name
// such as CAR. The result is null while the tree is not built, or when the material has no name or
// no node of this kind.
AUDIO_NODE* findMaterial(int32_t m, AUDIO_MATERIAL_KIND kind, bool slide) {
  char path[64];
  if (!audio_Root || !audio_MaterialNodeName(m, kind, slide, path, sizeof path)) return nullptr;
  return audio_NodeFind(audio_Root->child, path);
}

// Fills a slot of the car with a copy of the node.
void fill(CAR_AUDIO* car, SOUND_INSTANCE* i, AUDIO_NODE* copy, const AUDIO_NODE* node, uint8_t* count,
          uint8_t, uint8_t cls, uint8_t type, uint8_t material, uint32_t extraFlags) {
  // The count rises only for a slot not filled since the last reset, which its zero sample shows.
  // This test has to come before the node is copied over it.
  if (copy->sample == 0) ++*count;
  // The modifier goes back to the pool before the instance is cleared, or the only pointer to it
  // would be lost and the pool entry would stay in use.
  audio_ModifierFree(i->modifier);
  *i = SOUND_INSTANCE{};
  *copy = *node;
  // The copy keeps the node's parent and params links, so the category and the records are found
  // as for the original. The vector is read only if the source node already had the positional
  // flag, because the flag is added to the copy afterwards.
  audio_NodeParamsGet(copy, i, 0);
  copy->flags |= AUDIO_NODE_POSITIONAL | extraFlags;
  copy->cls = cls;
  copy->soundType = type;
  i->material = material;
  i->carIndex = uint8_t(car - audio_Cars);
}

// Empties all slots when the view moves into or out of the car, since the two views use different
// material nodes. Zeroed samples and zeroed counts belong together: fill counts a slot again only
// when its sample is 0.
void resetSlots(CAR_AUDIO* car) {
  audio_CarSoundsStop(car);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 2; ++j) {
      car->rolling[k][j].material = kNone;
      car->rollingNodes[k][j].sample = 0;
    }
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j) {
      car->contact[k][j].material = kNone;
      car->contactNodes[k][j].sample = 0;
    }
  car->rollingCount = car->slideCount = car->frictionCount = car->impactCount = 0;
  car->previousThrottle = 0.0f;
}

// The surface slot kind j (0 rolling, 1 slide) for material m.  A silent
// slot whose material a wheel still uses (filled this frame, not yet
// started) is not taken, so that four new materials fill four slots at once.
void surfaceSlot(CAR_AUDIO* car, int32_t m, int j, const int32_t* used, int usedCount) {
  AUDIO_NODE* node = findMaterial(m, car->viewMode == AUDIO_VIEW_INSIDE ? AUDIO_MATERIAL_INSIDE : AUDIO_MATERIAL_OUTSIDE, j == 1);
  if (!node) return;
  // One slot per material and kind is enough, since the handlers scale one sound by all the wheels
  // on that material.
  for (int k = 0; k < 4; ++k)
    if (car->rolling[k][j].material == uint8_t(m)) return;
  // When every slot is playing or still needed, nothing is filled and nothing is recorded, so the
  // next update simply tries again.
  for (int k = 0; k < 4; ++k) {
    if (car->rollingNodes[k][j].flags & AUDIO_NODE_PLAYING) continue;
    bool inUse = false;
    for (int u = 0; u < usedCount; ++u) inUse |= car->rolling[k][j].material == uint8_t(used[u]);
    if (!inUse) {
      fill(car, &car->rolling[k][j], &car->rollingNodes[k][j], node, j ? &car->slideCount : &car->rollingCount,
           uint8_t(k), j ? 1 : 3, j ? kSlide : kRolling, uint8_t(m), 0);
      return;
    }
  }
}

bool validMaterial(int32_t m) { return m >= 0 && m < AUDIO_MATERIALS; }

}  // namespace

uint32_t audio_ViewModeFromCamera(uint32_t mode, uint32_t subMode) {
  switch (mode) {
    case 0: case 1: case 7: return AUDIO_VIEW_INSIDE;
    case 2: case 3: case 4: return AUDIO_VIEW_OUTSIDE;
    case 6:
      if (subMode == 0 || subMode == 1 || subMode == 12) return AUDIO_VIEW_INSIDE;
      if (subMode >= 2 && subMode <= 4) return AUDIO_VIEW_OUTSIDE;
      // Camera mode 6 depends on its sub-mode: 0, 1 and 12 count as inside, 2 to 4 as outside, and
      // the rest as unwatched.
      return AUDIO_VIEW_UNWATCHED;
    default: return AUDIO_VIEW_UNWATCHED;
  }
}

float audio_ImpactLevel(float s, uint32_t kind, float previous) {
  if (s == 0.0f) return 0.0f;
  float level;
  if (kind == 2) {
    level = s * 0.0004f;
    if (level > 1.0f) return 1.0f;
  } else if (kind <= 1) {
    level = s * 0.002f;
    if (level > 0.99f) return 0.99f;
  } else {
    return previous;
  }
  return level < 0.15f ? 0.15f : level;
}

void audio_CarSurfacesUpdate(CAR_AUDIO* car, CAR_SOUND_STATE* state, uint32_t viewMode) {
  car->previousThrottle = car->throttle;
  car->throttle = state->throttle < 0.1f ? 0.0f : state->throttle;
  car->previousViewMode = car->viewMode;
  car->viewMode = viewMode;
  car->detail = viewMode == AUDIO_VIEW_UNWATCHED ? 1 : 0;
  // Only a change between inside and not inside empties the slots; going from outside to unwatched
  // keeps them. The reset also zeroes previousThrottle, so it has to follow the assignment above.
  if ((car->viewMode == AUDIO_VIEW_INSIDE) != (car->previousViewMode == AUDIO_VIEW_INSIDE)) resetSlots(car);
  for (uint8_t s = 0; s < car->engineSlotCount; ++s)
    car->engineNodes[s].pan = viewMode == AUDIO_VIEW_INSIDE    ? car->engine[s].basePan
                              : viewMode == AUDIO_VIEW_OUTSIDE ? audio_EnvelopeParamGet(&car->engine[s], 4)
                                                               : 0.0f;
  for (int k = 0; k < 4; ++k)
    car->rollingNodes[k][1].pan = viewMode == AUDIO_VIEW_OUTSIDE ? audio_EnvelopeParamGet(&car->rolling[k][1], 4) : 0.0f;
  car->impactVolumeFactor = viewMode == AUDIO_VIEW_INSIDE ? 1.4f : 1.0f;
  car->frictionVolumeFactor = viewMode == AUDIO_VIEW_INSIDE ? 1.3f : 1.0f;

  // Collects the different materials under the wheels, at most four. Wheels on 3, 3, 7 and 3 give
  // the list 3, 7, and each entry then asks for a rolling and a slide slot.
  int32_t seen[4];
  int distinct = 0;
  for (const CAR_SOUND_WHEEL& w : state->wheels) {
    if (!validMaterial(w.material)) continue;  // none, or a value the collision map should not hold
    bool known = false;
    for (int i = 0; i < distinct; ++i) known |= seen[i] == w.material;
    if (!known) seen[distinct++] = w.material;
  }
  for (int i = 0; i < distinct; ++i) {
    surfaceSlot(car, seen[i], 0, seen, distinct);
    surfaceSlot(car, seen[i], 1, seen, distinct);
  }

  const bool contactValid = validMaterial(state->contactMaterial);
  // Any non-zero friction gives the full level; its amount does not matter here.
  if (state->friction != 0.0f && contactValid) {
    car->frictionLevel = 1.0f;
    car->contactMaterial = uint32_t(state->contactMaterial);
    std::memcpy(car->frictionPoint, state->contactPoint, sizeof car->frictionPoint);
    if (AUDIO_NODE* node = findMaterial(state->contactMaterial, AUDIO_MATERIAL_FRICTION, false)) {
      // A new slot is filled only if neither friction slot holds this material. With two slots,
      // one surface can fade out while the next one starts.
      if (car->contact[0][0].material != uint8_t(state->contactMaterial) &&
          car->contact[1][0].material != uint8_t(state->contactMaterial))
        for (int k = 0; k < 2; ++k)
          if (!(car->contactNodes[k][0].flags & AUDIO_NODE_PLAYING)) {
            fill(car, &car->contact[k][0], &car->contactNodes[k][0], node, &car->frictionCount, uint8_t(k), 5,
                 kFriction, uint8_t(state->contactMaterial), AUDIO_NODE_NO_DOPPLER);
            break;
          }
    }
  } else {
    car->frictionLevel = 0.0f;
    // Without contact the last scrape point is carried along with the car, so a fading sound does
    // not stay behind. The shift is the one between the two stored body positions, as the new
    // position is stored only at the end.
    for (int i = 0; i < 3; ++i) car->frictionPoint[i] += car->bodyPoint[i] - car->previousBodyPoint[i];
  }

  if (state->impactStrength != 0.0f && contactValid) car->contactMaterial = uint32_t(state->contactMaterial);
  car->impactLevel = audio_ImpactLevel(state->impactStrength, state->impactKind, car->impactLevel);
  if (car->impactLevel > 0.2f && car->impactArmed) {
    // Disarmed even if no node is found, so one contact makes one attempt. It is armed again only
    // once the level is back at exactly 0.
    car->impactArmed = 0;
    if (AUDIO_NODE* node = contactValid ? findMaterial(state->contactMaterial, AUDIO_MATERIAL_IMPULSE, false) : nullptr) {
      int first = -1;
      for (int k = 0; k < 2; ++k)
        if (!(car->contactNodes[k][1].flags & AUDIO_NODE_PLAYING)) {
          // Silent slots lose their old material, so that audio_SurfaceGroup4Update starts only
          // the slot filled now and not an earlier hit on the same material.
          car->contact[k][1].material = kNone;
          if (first < 0) first = k;
        }
      if (first >= 0) {
        fill(car, &car->contact[first][1], &car->contactNodes[first][1], node, &car->impactCount, uint8_t(first),
             uint8_t(6 + first), kImpact, uint8_t(state->contactMaterial), 0);
        if (car->impactCount < first + 1) car->impactCount = uint8_t(first + 1);
        std::memcpy(car->impactPoints[first], state->contactPoint, sizeof car->impactPoints[first]);
        car->impactSlotsUsed = uint32_t(first + 1);
      }
    }
  }
  if (car->impactLevel == 0.0f) car->impactArmed = 1;

  std::memcpy(car->enginePoint, state->enginePoint, sizeof car->enginePoint);
  std::memcpy(car->exhaustPoint, state->exhaustPoint, sizeof car->exhaustPoint);
  // The old position has to be saved before the new one overwrites it.
  std::memcpy(car->previousBodyPoint, car->bodyPoint, sizeof car->bodyPoint);
  std::memcpy(car->bodyPoint, state->bodyPosition, sizeof car->bodyPoint);
  state->acknowledge |= 0x3;
}

void audio_SurfaceGroup1Update(float) {
  SOUND_INSTANCE* i = audio_Current.instance;
  audio_InstanceStopIfDone();
  int n = 0;
  // The range is checked before the value is narrowed to a byte: -1 would become 255 and 256 would
  // become 0, and so match the wrong slot.
  for (const CAR_SOUND_WHEEL& w : audio_Current.state->wheels) n += validMaterial(w.material) && uint8_t(w.material) == i->material;
  if (!(i->node->flags & AUDIO_NODE_PLAYING)) {
    if (n > 0) {
      audio_InstanceNewVariant(i);
      audio_InstanceUpdate();
      // Each wheel on the material adds a quarter, so three wheels give a gain of 0.75. When the
      // last wheel leaves, the sound stops at once, without a fade.
      i->gain = 0.25f * float(n);
    }
  } else if (n > 0) {
    i->gain = 0.25f * float(n);
  } else {
    audio_SoundStop(i->node);
  }
}

void audio_SurfaceGroup2Update(float) {
  SOUND_INSTANCE* i = audio_Current.instance;
  audio_InstanceStopIfDone();
  float level = 0.0f;
  for (const CAR_SOUND_WHEEL& w : audio_Current.state->wheels)
    if (validMaterial(w.material) && uint8_t(w.material) == i->material)
      level += 0.25f * std::fabs(w.slideB) + 0.35f * std::fabs(w.slideA);
  // The sum over the wheels is capped at 1, and below 0.55 it counts as no slide. A wheel with
  // slideA 1 and slideB 0.4 gives 0.45 and stays silent; two such wheels give 0.9.
  if (level > 1.0f) level = 1.0f;
  if (level < 0.55f) level = 0.0f;
  if (level > 0.0f) {
    if (!(i->node->flags & AUDIO_NODE_PLAYING)) audio_InstanceNewVariant(i);
    audio_InstanceUpdate();
    i->gain = level;
  } else {
    audio_InstanceFade();
  }
}

void audio_SurfaceGroup3Update(float) {
  SOUND_INSTANCE* i = audio_Current.instance;
  audio_InstanceStopIfDone();
  const CAR_AUDIO* car = audio_Current.car;
  // The car keeps a single contact material, so after a change of surface the slot of the old one
  // takes the fading branch.
  if (i->material == car->contactMaterial && car->frictionLevel > 0.2f) {
    audio_InstanceUpdate();
    i->gain = car->frictionLevel;
  } else {
    audio_InstanceFade();
  }
}

void audio_SurfaceGroup4Update(float) {
  SOUND_INSTANCE* i = audio_Current.instance;
  audio_InstanceStopIfDone();
  const CAR_AUDIO* car = audio_Current.car;
  // An impact that is still playing is left to finish and is not restarted.
  if (i->material != car->contactMaterial || car->impactLevel <= 0.2f || (i->node->flags & AUDIO_NODE_PLAYING)) return;
  audio_InstanceNewVariant(i);
  // The fade-in follows the strength, kept in the node's envelope record
  // (shared by every car); a node without one plays with the default.
  for (AUDIO_PARAM* p = i->node->params; p; p = p->next)
    if (p->type & AUDIO_PARAM_ENVELOPE) {
      // A harder hit fades in faster: the value runs from about 0.45 just above level 0.2 down to
      // 0.05 at level 1. It is stored in 16.16 fixed point with the high half first and the low
      // byte first in each half, so level 1 gives 3277, or 0x0CCD, and the bytes 00 00 CD 0C.
      const int32_t v = int32_t(std::lrint((0.55 - 0.5 * double(car->impactLevel)) * 65536.0));
      const uint32_t u = uint32_t(v);
      p->payload[0] = uint8_t(u >> 16);
      p->payload[1] = uint8_t(u >> 24);
      p->payload[2] = uint8_t(u);
      p->payload[3] = uint8_t(u >> 8);
      break;
    }
  audio_InstanceUpdate();
}

// The handlers read the car and its state from audio_Current, so the caller has to set both first;
// only the instance is set here. Rolling slots are skipped for an unwatched car, while its slide
// and contact slots still run.
void audio_CarSurfacesSound(CAR_AUDIO* car, bool watched, float level, float dt) {
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 2; ++j) {
      SOUND_INSTANCE* i = &car->rolling[k][j];
      if (!i->node || i->material == kNone || (j == 0 && !watched)) continue;
      audio_Current.instance = i;
      if (j == 0) audio_SurfaceGroup1Update(dt);
      else audio_SurfaceGroup2Update(dt);
      // The flag is tested again because the handler may just have started or stopped the sound.
      if (i->node->flags & AUDIO_NODE_PLAYING) audio_InstanceModulate(i, level, dt);
    }
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j) {
      SOUND_INSTANCE* i = &car->contact[k][j];
      if (!i->node || i->material == kNone) continue;
      audio_Current.instance = i;
      if (j == 0) audio_SurfaceGroup3Update(dt);
      else audio_SurfaceGroup4Update(dt);
      if (i->node->flags & AUDIO_NODE_PLAYING)
        audio_InstanceModulate(i, level * (j == 0 ? car->frictionVolumeFactor : car->impactVolumeFactor), dt);
    }
}
