// kt_view's effect scenes, through the game's particle and skid-mark
// modules:
//   particles: a fountain beside the road and a car, scripted along the
//              road, trailing dust;
//   skid:      a car driven by its physics from a control script along the
//              road, laying skid marks where its wheels slide.
// Each scene moves its car and gives the camera that follows it.
#pragma once

#include <cstdint>
#include <string>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "tools/view/ViewTrack.h"

enum VIEW_EFFECTS : uint32_t { VIEW_EFFECTS_NONE, VIEW_EFFECTS_PARTICLES, VIEW_EFFECTS_SKID };

// Needs the render device and the loaded track; 0 with a message on failure.
int view_EffectsStart(VIEW_EFFECTS kind, VIEW_TRACK* track, std::string* error);
// Moves the scene to frame (from 1) and gives the camera that follows its
// car. Call before the frame's set-up of the particle and skid buffers.
void view_EffectsStep(uint32_t frame, GE_MATRIX* camera);
// Fills the frame's particle and skid quads for the camera selected now
// (the 3D pass draws them).
void view_EffectsDraw();
void view_EffectsStop();
// What the scene did, for the report line.
std::string view_EffectsSummary();
