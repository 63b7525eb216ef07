// The physics step of the cars of a race, written once: every car in
// order (its step start, watchdogs, settle or countdown handling, then the
// step of its controller: human, computer driver or remote), then every
// pair of cars, then damage; and the per-frame visuals. The race drives
// it over its player array; the headless tools and the tests drive the
// same step over cars of their own.
#pragma once

#include <cstdint>

#include "Source/g_car_race.h"

enum { CAR_STEP_MAX_CARS = 16 };  // cars whose computer steps are split

// What the step leaves to its owner. Every callback may be null; each gets
// the context and the car's place in the stepped array.
struct CAR_STEP_HOOKS {
  void* context;
  // Puts a car that the stuck check gave up on back onto the track (none:
  // car_StuckReset).
  void (*stuckReset)(void* context, uint32_t index);
  // The computer driver's step of a computer car in a physics mode; none:
  // computer cars are not simulated at all.
  void (*computerStep)(void* context, uint32_t index, uint32_t mode, float dt);
  // The computer step in three parts, used instead of computerStep when
  // all three are set and there are at most CAR_STEP_MAX_CARS cars: every
  // computer car is held as it stands before anything of its step; after
  // every computer car's watchdogs and stuck check, the part of the step
  // that reads no other car is prepared for the count cars of indices (side
  // by side where it can); the finish then comes in the cars' order.
  void (*computerHold)(void* context, uint32_t index);
  void (*computerPrepare)(void* context, const uint32_t* indices, uint32_t count, float dt);
  void (*computerFinish)(void* context, uint32_t index, uint32_t mode, float dt);
  // After a human or remote car has moved: its place on the racing line.
  void (*moved)(void* context, uint32_t index);
};

// The start of every car's step: the grip modifier from the weather and
// the step's body flags cleared.
void car_StepBegin(CAR_PHYSICS* physics);
// The physics mode on a car: the countdown counts settleTime and holds the
// car, and a human car's controls read zero for its first 2 s but for full
// throttle between 0.1 and 0.9 s; settle holds the car; race releases it.
void car_ModeApply(CAR_PHYSICS* physics, uint32_t human, uint32_t mode, float dt);
// The stuck car put back on the track at the segment under its first wheel.
void car_StuckReset(CAR_RACER* car);

// One fixed physics step (1/160 s in a race) of count cars in a mode
// (CAR_MODE_SETTLE, CAR_MODE_COUNTDOWN, CAR_MODE_RACE). A dt of exactly 0
// changes nothing.
void car_CarsStep(CAR_RACER* const* cars, uint32_t count, uint32_t mode, float dt,
                  const CAR_STEP_HOOKS* hooks);
// The per-frame visuals of count cars with the frame's simulated time: the
// wheel visuals of every car, then the visual state of every car that is
// not remote.
void car_CarsVisuals(CAR_RACER* const* cars, uint32_t count, float elapsed);

// The pair test the step runs on every pair i < j (car_CarCollide; tests
// may watch the pairs through it).
extern void (*car_PairCollide)(CAR_RACER* a, CAR_RACER* b);
