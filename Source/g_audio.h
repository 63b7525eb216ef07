// The entry layer of the game audio: start and end, the audio record of
// every car of a race, the ten one-shot effect slots, samples loaded by
// identifier and the menu sounds.
#pragma once

#include <cstdint>

#include "Source/g_audio_tree.h"

enum { AUDIO_MAX_CARS = 8, AUDIO_ENGINE_SLOTS = 13, AUDIO_ENGINE_FILE_SLOTS = 11, AUDIO_SFX_SLOTS = 10 };

// View modes of a car record.
enum : uint32_t { AUDIO_VIEW_INSIDE = 1, AUDIO_VIEW_OUTSIDE = 2, AUDIO_VIEW_UNWATCHED = 6 };

struct CAR_AUDIO {
  float previousThrottle;
  float frictionLevel;
  float impactLevel;
  float enginePoint[3];
  float bodyPoint[3];
  float previousBodyPoint[3];
  float exhaustPoint[3];
  float frictionPoint[3];
  float impactPoints[2][3];
  float listenerPoints[7][3];  // engine, body, (unused), exhaust, friction, impact 0, impact 1
  char name[8];                // "CAR_NN"
  uint32_t model;
  uint32_t player;
  uint32_t viewMode;
  uint32_t previousViewMode;
  uint32_t contactMaterial;
  uint32_t damageBitsSeen;
  SOUND_INSTANCE engine[AUDIO_ENGINE_SLOTS];
  AUDIO_NODE engineNodes[AUDIO_ENGINE_SLOTS];
  SOUND_INSTANCE rolling[4][2];  // per surface: rolling, slide
  AUDIO_NODE rollingNodes[4][2];
  SOUND_INSTANCE contact[2][2];  // per contact: friction, impact
  AUDIO_NODE contactNodes[2][2];
  float impactVolumeFactor;
  float frictionVolumeFactor;
  uint8_t engineSlotCount;
  uint8_t rollingCount;
  uint8_t slideCount;
  uint8_t frictionCount;
  uint8_t impactCount;
  uint8_t impactArmed;
  uint8_t spare;
  uint8_t detail;  // 0 watched, 1 the others
  float throttle;  // 0.0 below 0.1
  uint32_t impactSlotsUsed;
};

extern CAR_AUDIO audio_Cars[AUDIO_MAX_CARS];
extern uint8_t audio_CarCount;

// Audio-mode bits of GAME_GLOBALS.
enum : uint32_t { AUDIO_MODE_MENUS = 0x1, AUDIO_MODE_RACE = 0x2 };

int audio_Init();
int audio_Exit();
int audio_CarInit(uint32_t model, uint32_t player);
int audio_CarsFree();
void audio_CarSoundsStop(CAR_AUDIO* record);
// A one-shot effect: flags 0x800 loop, 0x10 positional, others passed to the
// node; the slot played, or none.
AUDIO_NODE* audio_SfxPlay(uint32_t flags, uint16_t sample, float volume, float pitch, const float* position);
void audio_SfxStopAll();
int audio_SampleLoadById(uint32_t sample);
void audio_SampleUnloadById(uint32_t sample);
int audio_MenuSoundsLoad();
void audio_MenuSoundsFree();
int audio_NodeSoundStop(AUDIO_NODE* node);
