// The race's visual effects glue: start them for the race's location and
// light variant, free them, and run them once per displayed frame with what
// each car of the race is doing.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

struct GAME_VIEW;
struct CAMERA_STATE;

// Starts the effects of the current race (event_State's location, track and
// light variant, game_CarCount cars). 1, or 0 after a report (the race goes
// on without effects).
int draw_EffectsInit();
void draw_EffectsExit();
// Once per displayed frame before the views are drawn: the effects for view
// 0's camera. The result of the effects (0).
uint32_t draw_EffectsUpdate(uint32_t clock, GAME_VIEW* views, uint32_t count);
// The same with view 0's camera block alone (the race viewer's views).
uint32_t draw_EffectsUpdateCamera(uint32_t clock, const CAMERA_STATE* view0);
// At the start of a race run: the cars' texture maps and starting dirt, all
// particles and skid marks cleared. exteriors: the cars' body objects.
void draw_EffectsCarMaps(const GE_HANDLE* exteriors, uint32_t cars);
