// Headless driving of several cars on one track: each car set up from its
// catalogue record and driven from its own control script, with the
// car-to-car collisions, damage, watchdogs with the reset onto the track,
// the broadcast state and the visual state of a race step. Remote cars
// follow a state handed to them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Source/g_car_race.h"
#include "tools/drive/DriveRun.h"

struct MULTI_CAR {
  CAR_PHYSICS physics{};
  CAR_COLLISION_AREA area{};
  GE_MATRIX matrices[5]{};
  CAR_RACER racer{};
  CAR_STATE received{};  // remote cars: the state to follow
  DRIVE_SCRIPT script;
  size_t nextEvent = 0;
  CAR_CONTROLS held{};   // controls from the script so far
  uint32_t resets = 0;   // times the watchdogs put it back on the track
};

struct MULTI_RACE {
  WCOL_MAP* map = nullptr;  // not owned
  CAR_RACE_LINKS links{};
  std::vector<std::unique_ptr<MULTI_CAR>> cars;
  std::vector<CAR_RACER*> racers;  // each car's racer, in car order
  uint64_t tick = 0;
};

// A race on a map with a damage preference (0..2); the cars drive in the
// direction of rising segment numbers.
void multi_RaceInit(MULTI_RACE* race, WCOL_MAP* map, uint32_t damageMode);
// Adds a car placed at (x, z) on the road with a heading (radians about y;
// 0 faces +z). Returns the car, or none after a reported set-up failure.
MULTI_CAR* multi_CarAdd(MULTI_RACE* race, const CAR_DATA* data, uint32_t controller, float x,
                        float z, float heading, const DRIVE_SCRIPT& script);
// Places a car (also upside down: roll radians about its forward axis).
void multi_CarPlace(MULTI_CAR* car, float x, float y, float z, float heading, float roll);
// One physics step of every car in the given mode (CAR_MODE_*), then the
// pairs, then damage, then the visual state.
void multi_Step(MULTI_RACE* race, uint32_t mode, float dt);
// Seeds the physics random generator, settles the cars for 100 held steps
// and drives the scripts for that many seconds of race time.
void multi_Run(MULTI_RACE* race, double seconds);
// Hash of every car's simulated state, damage and the random state.
uint64_t multi_StateHash(const MULTI_RACE* race);
