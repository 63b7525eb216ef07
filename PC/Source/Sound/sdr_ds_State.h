// The DirectSound driver's module state, shared by its operations
// (sdr_ds.cpp) and its frame update (sdr_ds_Update.cpp).
#pragma once

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Sound/sdr.h"

enum { SDR_BED_LEFT, SDR_BED_RIGHT, SDR_BED_DELAY = 20 };

struct SDR_DS_STATE {
  IDirectSound* device = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  GE_MATRIX previous{};  // the listener at the last update; all zero: none yet
  VOICE bed[2]{};        // "data\audio\L.wav" and "data\audio\R.wav", in no list
  bool bedPlaying = false;
  float rampStart = 0.0f, rampTarget = 0.0f, rampCurrent = 0.0f, rampTime = 0.0f;
  float delay[SDR_BED_DELAY]{};  // engine speeds, newest first
  float delayTime = 0.0f;
  float duck = 1.0f;  // scales every 3D voice while the bed sounds
};

// The stereo bed's shared steps: outside the race mode the ramp is reset
// (when both bed voices exist; the caller stops them); without both voices
// only the delay line moves; else the bed's level and rate factor for this
// frame (a level of 0 or less: the bed is silent).
enum SDR_BED_STEP { SDR_BED_OUTSIDE, SDR_BED_SKIP, SDR_BED_SOUND };
SDR_BED_STEP sdr_BedStep(SDR_DS_STATE* s, bool haveVoices, const GE_MATRIX* listener, float frameTime,
                         float stepValue, float engineSpeed, const float* carPosition, float* level, float* rate);

// The frame update's two stages.
void sdr_DsUpdateBed(SDR_DS_STATE* s, const GE_MATRIX* listener, float frameTime, float stepValue,
                     float engineSpeed, const float* carPosition);
void sdr_DsUpdateVoices(SDR_DS_STATE* s, const GE_MATRIX* listener, float frameTime);
