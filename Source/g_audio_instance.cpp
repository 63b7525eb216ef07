/*
 * Runs the life of a sound instance through three node flags: playing, fading in and fading out.
 * audio_InstanceUpdate, audio_InstanceFade and audio_InstanceStopIfDone act on
 * audio_Current.instance and mostly change flags, while audio_InstanceModulate takes its instance
 * as an argument and must run each frame for fades to advance and a fade-out to end in a stop.
 * envelopeTimer is the clock shared by both fades. The random, envelope and curve helpers feed
 * these and the callers.
 */
#include "Source/g_audio_instance.h"

#include <cmath>

#include "PC/Source/Sound/audio.h"

AUDIO_CURRENT audio_Current{};

namespace {

uint32_t gRandState = 1;
int (*gRandSource)() = nullptr;

bool playing(const AUDIO_NODE* n) { return n->flags & AUDIO_NODE_PLAYING; }

// Index 1 is the fade-in time and 2 the fade-out time. A stored 0 becomes 0.05 because callers
// divide by the result.
float fadeTime(const SOUND_INSTANCE* i, int index) {
  const float t = audio_EnvelopeParamGet(i, index);
  return t == 0.0f ? 0.05f : t;
}

void stopNode(AUDIO_NODE* n) {
  // The loaded flag stays, so a node without variants can start again without another load.
  n->flags &= ~uint32_t(AUDIO_NODE_PLAYING | AUDIO_NODE_FADING_IN | AUDIO_NODE_FADING_OUT);
  audio_StopPlatform(n);
}

}  // namespace

void audio_RandSeed(uint32_t seed) { gRandState = seed; }
void audio_SetRandomSource(int (*source)()) { gRandSource = source; }
int audio_Rand() {
  // Masked to 15 bits because callers scale by a shift of 15; a larger value would leave their
  // ranges.
  if (gRandSource) return gRandSource() & 0x7FFF;
  gRandState = gRandState * 1103515245u + 12345u;
  return int((gRandState >> 16) & 0x7FFF);
}
// Both ends are included: for 80 and 160 the 81 values are scaled, and the top draw 32767 gives 80
// + 80 = 160. Spans up to 65536 values keep the product within an int.
int32_t audio_RandRange(int32_t a, int32_t b) { return a + ((audio_Rand() * (b - a + 1)) >> 15); }

float audio_EnvelopeParamGet(const SOUND_INSTANCE* instance, int index) {
  static const float kDefaults[5] = {0.2f, 0.5f, 0.5f, 0.0f, 1.0f};
  // Values are numbered from 1. Without an envelope record the defaults stand in, and an index
  // outside 1 to 5 gives 0.5 here but 0.1 when there is a record.
  if (!instance->envelope) return index >= 1 && index <= 5 ? kDefaults[index - 1] : 0.5f;
  if (index < 1 || index > 5) return 0.1f;
  return audio_Fixed1616(instance->envelope->payload + 4 * (index - 1));
}

// Linear between points and flat beyond both ends. With points (1000, 0.5) and (3000, 1.0) and the
// rest zero, x = 2000 gives 0.75 and x = 5000 gives 1.0.
float audio_CurveEval(const float c[5][2], float x) {
  // Trailing points with x = 0 end the curve; a curve whose first x is 0
  // holds the first point's y.
  int last = 4;
  for (int i = 1; i < 5; ++i)
    if (c[i][0] == 0.0f) {
      last = i - 1;
      break;
    }
  if (x < c[0][0]) return c[0][1];
  for (int i = 1; i <= last; ++i) {
    if (x < c[i][0]) {
      const float width = c[i][0] - c[i - 1][0];
      if (width <= 0.0f) return c[i][1];  // points out of order or at one x: no division by zero
      return c[i - 1][1] + (x - c[i - 1][0]) * (c[i][1] - c[i - 1][1]) / width;
    }
  }
  return c[last][1];
}

// Returns 1 only if the platform started the sound. Success resets the gain to 1 and the pitch
// offset to 0, so callers that want other values set them afterwards.
int audio_InstancePlay(SOUND_INSTANCE* i) {
  AUDIO_NODE* n = i->node;
  if (!n) return 0;
  // A node with variants may have had its sample number changed since the last play, so it is
  // loaded anew.
  if (n->flags & AUDIO_NODE_VARIANTS) n->flags &= ~uint32_t(AUDIO_NODE_LOADED);
  if (!(n->flags & AUDIO_NODE_LOADED)) {
    if (!audio_SampleLoadPlatform(n, 1, audio_NodeDistanceGet(i, AUDIO_DISTANCE_MIN), 150.0f)) return 0;
    n->flags |= AUDIO_NODE_LOADED;
  }
  const float* position = nullptr;
  const CAR_AUDIO* car = i->carIndex < AUDIO_MAX_CARS ? &audio_Cars[i->carIndex] : nullptr;
  if (car) {
    const bool inside = car->viewMode == AUDIO_VIEW_INSIDE;
    switch (n->cls) {
      case 1: position = inside ? nullptr : car->listenerPoints[0]; break;
      case 2: position = inside ? nullptr : car->listenerPoints[3]; break;
      case 3: position = inside ? nullptr : car->listenerPoints[1]; break;
      case 4: case 8: case 9: position = inside ? nullptr : i->playPosition; break;
      case 5: position = car->listenerPoints[4]; break;
      case 6: position = car->listenerPoints[5]; break;
      case 7: position = car->listenerPoints[6]; break;
      case 10: position = i->playPosition; break;
      default: position = inside ? nullptr : i->playPosition; break;
    }
    // Class 4 plays without a position in both kinds of view, overriding the choice above.
    if (n->cls == 4) position = nullptr;
  } else if (n->cls == 10) {
    position = i->playPosition;  // sounds of no car (environment)
  }
  if (!audio_PlayPlatform(n, position)) return 0;
  i->envelopeTimer = 0.0f;
  i->gain = 1.0f;
  i->pitchOffset = 0.0f;
  n->flags = (n->flags & ~uint32_t(AUDIO_NODE_FADING_OUT)) | AUDIO_NODE_PLAYING | AUDIO_NODE_FADING_IN;
  return 1;
}

void audio_InstanceStopIfDone() {
  SOUND_INSTANCE* i = audio_Current.instance;
  if (!i || !i->node) return;
  if (!audio_IsPlayingPlatform(i->node)) stopNode(i->node);
}

// Starts the current sound if it is silent, otherwise keeps it going. The finished check comes
// first so that a sample that ran out restarts.
void audio_InstanceUpdate() {
  SOUND_INSTANCE* i = audio_Current.instance;
  if (!i || !i->node) return;
  audio_InstanceStopIfDone();
  AUDIO_NODE* n = i->node;
  if (!playing(n)) {
    audio_InstancePlay(i);
    return;
  }
  if (n->flags & AUDIO_NODE_FADING_OUT) {
    // Turns a fade-out round at the level it has reached. With 0.2 of 0.5 seconds gone the level
    // is 0.6, so a fade-in of 0.2 seconds resumes at 0.12.
    float x = 1.0f - i->envelopeTimer / fadeTime(i, 2);
    x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    i->envelopeTimer = fadeTime(i, 1) * x;
    i->gain = 1.0f;
    n->flags = (n->flags & ~uint32_t(AUDIO_NODE_FADING_OUT)) | AUDIO_NODE_FADING_IN;
  }
}

void audio_InstanceFade() {
  SOUND_INSTANCE* i = audio_Current.instance;
  if (!i || !i->node || !playing(i->node)) return;
  AUDIO_NODE* n = i->node;
  if (n->flags & AUDIO_NODE_FADING_IN) {
    const float g = i->envelopeTimer / fadeTime(i, 1);
    // An unfinished fade-in leaves its level in the gain, so the fade-out starts from there: 0.05
    // of 0.2 seconds gives 0.25.
    i->gain = g < 1.0f ? g : 1.0f;
  }
  // Repeated calls leave a running fade-out alone; resetting its timer each frame would keep it
  // from ending.
  if (!(n->flags & AUDIO_NODE_FADING_OUT)) {
    n->flags = (n->flags & ~uint32_t(AUDIO_NODE_FADING_IN)) | AUDIO_NODE_FADING_OUT;
    i->envelopeTimer = 0.0f;
  }
}

void audio_InstanceModulate(SOUND_INSTANCE* i, float volume, float dt) {
  AUDIO_NODE* n = i->node;
  if (!n) return;
  float vf = 1.0f, pf = 1.0f;
  const CAR_SOUND_STATE* state = audio_Current.state;
  if (i->modifier) {
    for (int c = 0; c < 3; ++c) {
      // Curve c has four flag bits, input in the low two and target in the high two. Flags
      // 0x00060000 give 6 for curve 0: input 2, the absolute road speed, and target 1, the volume.
      // Other nonzero inputs use rpm, and target 2 is pitch.
      const uint32_t bits = n->flags >> (16 + 4 * c);
      const uint32_t input = bits & 0x3, target = (bits >> 2) & 0x3;
      if (!input) continue;
      const float x = !state ? 0.0f : input == 0x2 ? std::fabs(state->roadSpeed) : state->rpm;
      if (target == 0x1) vf *= audio_CurveEval(i->modifier->curve[c], x);
      if (target == 0x2) pf *= audio_CurveEval(i->modifier->curve[c], x);
    }
  }
  audio_SetPitchPlatform(n, n->pitch * pf + i->pitchOffset);
  float v = n->volume * vf * i->gain * volume;
  if (n->flags & AUDIO_NODE_FADING_OUT) {
    const float t = fadeTime(i, 2);
    v *= (t - i->envelopeTimer) / t;
    i->envelopeTimer += dt;
    if (i->envelopeTimer >= t) {
      // The stop also clears the fade flags, and the return avoids setting a volume on a stopped
      // node.
      stopNode(n);
      return;
    }
  } else if (n->flags & AUDIO_NODE_FADING_IN) {
    const float t = fadeTime(i, 1);
    if (t <= i->envelopeTimer) {
      n->flags &= ~uint32_t(AUDIO_NODE_FADING_IN);
      i->envelopeTimer = 0.0f;
    } else {
      i->envelopeTimer += dt;
      v *= i->envelopeTimer / t;
    }
  }
  audio_SetVolumePlatform(n, v);
}

void audio_InstanceNewVariant(SOUND_INSTANCE* i) {
  if (!i->variants || !i->variantCount) return;
  const int n = i->variantCount;
  // Draws from all but the last entry, then steps on by one if that is the current sample. With
  // three entries and the second playing, a draw of 1 moves to the third. The step cannot pass the
  // end when there are two or more.
  int k = (audio_Rand() * (n - 1)) >> 15;
  if (n > 1 && i->variants->payload[k] == i->node->sample) k = (k + 1) % n;
  i->node->sample = i->variants->payload[k];
}
