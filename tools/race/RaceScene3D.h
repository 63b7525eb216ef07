// The 3D picture of a windowed race: the track's world package loaded
// through the engine's world loader, one chase camera per view behind the
// view's car, and the frame drawing's race pass over the views.
#pragma once

#include <cstdint>
#include <string>

struct CAR;
struct GAME_VIEW;

// Loads the world of the demo track (index into the demo catalogue) in
// light variant 1..4 from the data root (main_DataRoot). 1, or 0 with a
// message in *error.
int racescene_Load(uint32_t track, uint32_t light, std::string* error);
// The race pass of one frame (between gd_BeginDraw and the 2D lists):
// view v follows cars[v]; a view without a car keeps its last camera.
// 1 when the world showed, 2 when none of its textured triangles did (the
// world's textures are not loaded), 0 when the pass failed.
int racescene_Draw(uint32_t viewCount, const GAME_VIEW* const* views, const CAR* const* cars);
void racescene_Free();

// The stand-in for a world that does not show: the view from above, the
// road of the collision map turning with the car, the cars on it.
int racescene_DrawMap(const GAME_VIEW& view, const CAR* car, const CAR* cars, uint32_t count);
