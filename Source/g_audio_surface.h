// Surface, friction and impact sounds: per car and frame, how it is
// watched, which surfaces its wheels roll on, whether it scrapes along
// something and whether it has just hit something; and the handlers that
// drive the slots in the engine update.
#pragma once

#include "Source/g_audio_instance.h"

// A car's view mode from the camera mode of the view that follows it.
uint32_t audio_ViewModeFromCamera(uint32_t mode, uint32_t subMode);
// viewMode: AUDIO_VIEW_INSIDE, _OUTSIDE or _UNWATCHED.
void audio_CarSurfacesUpdate(CAR_AUDIO* car, CAR_SOUND_STATE* state, uint32_t viewMode);
// Impact level from strength and kind (kinds 0..2; others keep previous).
float audio_ImpactLevel(float strength, uint32_t kind, float previous);

void audio_SurfaceGroup1Update(float dt);  // rolling
void audio_SurfaceGroup2Update(float dt);  // slide
void audio_SurfaceGroup3Update(float dt);  // friction
void audio_SurfaceGroup4Update(float dt);  // impact
// The surface part of the engine update: handlers and modulation.
void audio_CarSurfacesSound(CAR_AUDIO* car, bool watched, float level, float dt);
