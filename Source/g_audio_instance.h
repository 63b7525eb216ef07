// Playing a sound instance: start, keep, fade out, stop when finished, and
// the frame's modulation by the response curves and the envelope; with the
// car whose sounds are being driven as the current car.
#pragma once

#include <cstdint>

#include "Source/g_audio.h"

// What the vehicle code tells the sound about a car each frame.
struct CAR_SOUND_WHEEL {
  int32_t material;  // -1 none
  float slideA, slideB;
};
struct CAR_SOUND_STATE {
  uint8_t engineFlags;  // CAR_SOUND_* bits
  uint8_t gear;
  float roadSpeed;     // m/s, signed
  float rpm;           // engine speed
  uint32_t damageBits; // lights-and-windows damage bits
  uint32_t backfireBits;  // written by the sound: 0x1 big pop, 0x2 overrun pops
  float throttle;
  CAR_SOUND_WHEEL wheels[4];
  int32_t contactMaterial;
  float contactPoint[3];
  float impactStrength;
  uint32_t impactKind;
  float friction;  // scraping amount, 0 none
  float enginePoint[3], exhaustPoint[3], bodyPosition[3];
  uint32_t acknowledge;  // bits 0x1 | 0x2 set by the sound each frame
  float weather;         // rain or snow amount around the car, 0..1
};
enum : uint8_t { CAR_SOUND_SHIFT_UP = 0x2, CAR_SOUND_SHIFT_DOWN = 0x4, CAR_SOUND_HANDBRAKE = 0x8, CAR_SOUND_IDLE = 0x10 };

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
