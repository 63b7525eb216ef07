// Car-to-car collisions: every pair of cars is tested once per physics
// step; bodies whose points lie inside the other car's hull are pushed
// apart and given equal and opposite impulses, and both cars' impact
// records receive the car impact (surface 64) for damage and sound.
#pragma once

#include <cstdint>

#include "Source/g_car_race.h"

// How deep the points of one body lie inside the hull of another.
struct CAR_PENETRATION {
  float depth;         // 10000: no point inside
  float meanPoint[3];  // mean of the first (up to four) inside points, Q's frame
  float direction[3];  // unit push direction, Q's frame
  uint32_t exitPlane;
};
enum { CAR_PENETRATION_NONE = 10000 };

// The pair test and response of two cars.
void car_CarCollide(CAR_RACER* a, CAR_RACER* b);
// 1 when the bodies overlap: they are moved apart and their contact
// normal and point fields are written; else 0 and nothing changes.
int car_CarContact(PHY_BODY* a, PHY_BODY* b);
// The points of P against the hull of Q into out; when a depth is found,
// Q's prevContactNormal receives the exit plane's normal (world).
void car_CarPenetration(CAR_PENETRATION* out, const PHY_BODY* p, PHY_BODY* q);
// Every pair i < j of the cars, in that order.
void car_CarCollideAll(CAR_RACER* const* cars, uint32_t count);
