// The two effect scenes behind kt_view's effects: each moves its car to a
// frame and fills its module's quads; ViewEffects.cpp runs the one chosen.
#pragma once

#include <cstdint>
#include <string>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "tools/view/ViewTrack.h"

// start: the road distance of the scene's car at frame 0.
bool view_ParticlesStart(VIEW_TRACK* track, double start, std::string* error);
// Moves the car to frame, simulating steps frames of the emitters.
void view_ParticlesStep(uint32_t frame, uint32_t steps, GE_MATRIX* car);
void view_ParticlesDraw();
void view_ParticlesStop();
std::string view_ParticlesSummary();

bool view_SkidStart(VIEW_TRACK* track, double start, std::string* error);
// Drives the car's physics up to frame, laying marks frame by frame.
void view_SkidStep(uint32_t frame, uint32_t steps, GE_MATRIX* car);
void view_SkidDraw();
void view_SkidStop();
std::string view_SkidSummary();
