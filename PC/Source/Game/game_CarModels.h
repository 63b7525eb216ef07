// The race's car models as engine objects: each car's exterior object (the
// body, with its four wheels as children) and the demolished positions of
// its detail levels, which the car loader fills. The physics reaches the
// models through the race links installed here: it dents the engine
// object's vertices in place and has the engine recompute the planes.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "Source/g_car_race.h"

enum { GAME_CAR_MODELS = 8, GAME_CAR_MODEL_LEVELS = 4 };

struct GAME_CAR_MODEL {
  GE_HANDLE exterior;                                  // 0: no model
  const float* demolished[GAME_CAR_MODEL_LEVELS];      // x, y, z per vertex, or none
  uint32_t demolishedCount[GAME_CAR_MODEL_LEVELS];
};
extern GAME_CAR_MODEL game_CarModels[GAME_CAR_MODELS];

// Car i's model: its exterior object and, per detail level, the demolished
// positions (levels entries, null for none) of the levels the object has.
// Cars past GAME_CAR_MODELS have no model.
void game_CarModelSet(uint32_t i, GE_HANDLE exterior, float* const* demolished, uint32_t levels);

// Points the links' model callbacks at the engine objects of game_CarModels.
void game_CarModelLinks(CAR_RACE_LINKS* links);

// The five display matrices of a car model: the exterior object's, then its
// first child's and the three siblings that follow it (body, wheels 0..3).
// 0 with a trace line when a child or sibling is missing; the matrices
// found so far stay written.
int game_CarMatricesGetPlatform(GE_HANDLE exterior, GE_MATRIX* matrices[5]);
