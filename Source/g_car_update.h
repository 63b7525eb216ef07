// The race's entry points into the car physics: one fixed physics step of
// every car of the player array (dispatched by controller: human, computer
// driver, remote), then every pair of cars, then damage; the physics part
// of every race start; and the per-frame visual update of the cars.
#pragma once

#include <cstdint>

#include "Source/g_car_race.h"
#include "Source/g_car_step.h"  // car_PairCollide

// One physics step of every car in a mode (CAR_MODE_SETTLE before the
// race, CAR_MODE_COUNTDOWN, CAR_MODE_RACE) with a step of dt seconds
// (1/160 in a race). A dt of exactly 0 changes nothing. Returns 1.
int car_PhysicsUpdate(uint32_t mode, double dt);

// The computer driver's mode of a physics mode: settle 0 -> 1, countdown
// 1 -> 2, race 2 -> 0 (CPU_MODE_*).
uint32_t car_DriverMode(uint32_t physicsMode);

// The physics part of a race start (and restart), before the grid: the
// physics random generator seeded with CAR_RANDOM_SEED, the location's grip
// block (location 1 with a warning when the track names none of the six),
// the race links' comment and racing-line callbacks, and every car's damage
// block from its event driver slot with the car data applied again and the
// undamaged body restored. Returns 1; 0 after a report when the race's
// driver slots run past the 16 driver records (the cars without a slot
// start undamaged).
int car_RaceInit();

// Per displayed frame with the frame's simulated time: the wheel visuals of
// every car, then the visual state of every car that is not remote.
// Returns 1.
int car_VisualsUpdate(double elapsed);

// The undamaged shapes of the cars' exterior models, kept by whoever loads
// the models (none set: no shape is restored). Level l of car i: its stored
// undamaged vertices (x, y, z each) and their count; 0 when there are none.
struct CAR_MODEL_HOOKS {
  void* context;
  int (*undamagedVertices)(void* context, uint32_t carIndex, uint32_t level,
                           const float** vertices, uint32_t* count);
};
extern CAR_MODEL_HOOKS car_ModelHooks;
enum { CAR_MODEL_LEVELS = 4 };  // body detail levels of a car model

