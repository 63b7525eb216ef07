// The stand-in picture of a windowed race whose track's world does not
// load: the view from above, the road of the collision map turning with the
// view's car, the cars on it. The race's 3D scene is the race viewer's
// (RaceView.h).
#pragma once

#include <cstdint>

struct CAR;
struct GAME_VIEW;

int racescene_DrawMap(const GAME_VIEW& view, const CAR* car, const CAR* cars, uint32_t count);
