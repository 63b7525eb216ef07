// Playing a sound instance: start, keep, fade out, stop when finished, and
// the frame's modulation by the response curves and the envelope; with the
// car whose sounds are being driven as the current car.
#pragma once

#include <cstdint>

#include "Source/g_audio.h"
#include "Source/g_car_sound.h"


// The car the update functions work on: its record and its state.
struct AUDIO_CURRENT {
  CAR_AUDIO* car;
  CAR_SOUND_STATE* state;
  SOUND_INSTANCE* instance;
};
extern AUDIO_CURRENT audio_Current;

// Random integers 0..32767: the classic linear step unless a test puts its
// own source in (none: back to the built-in one).
void audio_RandSeed(uint32_t seed);
void audio_SetRandomSource(int (*source)());
int audio_Rand();
int32_t audio_RandRange(int32_t a, int32_t b);

int audio_InstancePlay(SOUND_INSTANCE* instance);
void audio_InstanceUpdate();
void audio_InstanceStopIfDone();
void audio_InstanceFade();
void audio_InstanceModulate(SOUND_INSTANCE* instance, float volume, float dt);
float audio_CurveEval(const float curve[5][2], float x);
float audio_EnvelopeParamGet(const SOUND_INSTANCE* instance, int index);
// Picks another of the instance's variants into its node's sample field.
void audio_InstanceNewVariant(SOUND_INSTANCE* instance);
