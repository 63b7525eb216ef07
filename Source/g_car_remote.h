// Remote cars: not simulated; a received state places the car, keeps its
// track segments current and lets its impacts reach damage and sound.
#pragma once

#include "Source/g_car_race.h"

// Applies a received state. A state whose position, orientation or
// direction is not finite, or whose orientation has no length, is refused
// (0, nothing changes); the orientation is used normalised. Returns 1.
int car_RemoteStateApply(CAR_RACER* car, const CAR_STATE* state);
// Body points against the world: every point is tested, and when point 0's
// segment is out of reach every point's segment is searched afresh.
void car_RemoteWorldCollide(CAR_RACER* car);
// Impact records from the contacts found, without changing the motion.
void car_RemoteImpacts(PHY_BODY* body, IMPACT_RECORD* impact, float dt);
