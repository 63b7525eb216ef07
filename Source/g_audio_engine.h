// The engine sound model: which of a heard car's engine slots sound this
// frame, by throttle, revs, road speed, gear changes and handbrake, and the
// crunch when the car takes damage.
#pragma once

#include "Source/g_audio_instance.h"

// The car volume level of this frame (0..1; ramped by the frame update).
extern float audio_CarLevel;

// One heard car in one view; far: more than 120 from the view's camera, so
// every engine slot fades out.
void audio_CarEngineUpdate(CAR_AUDIO* car, CAR_SOUND_STATE* state, bool far, float dt);
void audio_EngineGearBoomsUpdate(float dt);
void audio_EngineGearChangeUpdate(float dt);
void audio_EngineHandbrakeUpdate(float dt);
