// What one car's physics step reaches beyond its CAR_PHYSICS: the impact
// and wheel contact records of its collision area, the damage fields the
// drive chain reads, and the race state the step depends on. The player
// record fills one of these for each car it steps.
#pragma once

#include <cstdint>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_car.h"

// The strongest body impact and scrape that the consumers (damage, sound)
// have not yet used, and the strongest event of the current step.
struct IMPACT_RECORD {
  float impactLocal[3];    // body-frame point of the recorded impact
  float impactWorld[3];    // world point of the recorded impact
  uint32_t impactSurface;  // 35 for a splash
  float impactStrength;    // strongest unconsumed impact, minus 100
  float scrapeStrength;    // strongest unconsumed scrape or splash, minus 100
  uint32_t impactKind;     // 0 lower points, 1 upper points, 2 wall (surface >= 24)
  float stepPoint[3];      // body-frame point of this step's strongest event
  float stepStrength;      // this step's strongest event, minus 100
  float stepScrape;        // cleared every step
  uint32_t consumed;       // bit 0 impactStrength used, bit 1 scrapeStrength used
};

enum {
  IMPACT_KIND_LOWER = 0,
  IMPACT_KIND_UPPER = 1,
  IMPACT_KIND_WALL = 2,
  IMPACT_CONSUMED_IMPACT = 1u,
  IMPACT_CONSUMED_SCRAPE = 2u
};

// Surface numbers with a meaning of their own.
enum {
  SURFACE_TARMAC = 1,
  SURFACE_WALL_FIRST = 24,    // walls and barriers: no upward push
  SURFACE_NO_WHEEL_FIRST = 32,// wheels see no ground here
  SURFACE_SPLASH = 35,        // water: drag and splash, no contact
  SURFACE_CAR = 64,           // impact with another car
  SURFACE_BOTTOMING = 65
};

// Contact of one wheel with the ground, read by effects, sound and cameras.
struct WHEEL_CONTACT {
  uint16_t gripState;   // the wheel's tyre state nibble (written with the visuals)
  uint16_t surfaceId;   // low half of the hit surface (written with the visuals)
  float longVelocity;   // contact velocity along the wheel
  float latVelocity;    // contact velocity across the wheel
  float rimSpeed;       // written with the visuals
  float effectLevel;    // written with the visuals
  float spinEffect;     // written with the visuals
  float contactPos[3];  // world
  float contactVel[3];  // body frame
  float contactDir[3];  // world unit vector of the contact velocity
  float contactCross[3];  // contactDir x ground normal
};

// Body flags (PHY_BODY::flags), valid for the current step only.
enum {
  BODY_FLAG_CONTACT = 1u << 0,
  BODY_FLAG_ALL_POINTS = 1u << 1,
  BODY_FLAG_LOWER_POINTS = 1u << 2,
  BODY_FLAG_WALL = 1u << 3,
  BODY_FLAG_SPLASH_SURFACE = 1u << 4,
  BODY_FLAG_SPLASH_IMPACT = 1u << 5
};

// Physics modes of a step.
enum { CAR_MODE_SETTLE = 0, CAR_MODE_COUNTDOWN = 1, CAR_MODE_RACE = 2 };

struct CAR_SIM {
  CAR_PHYSICS* physics;
  IMPACT_RECORD* impact;
  WHEEL_CONTACT* wheelContact;  // four records
  float* bodySlip;              // the body slip angle, read by cameras and drivers
  WCOL_MAP* map;                // the current track's collision map
  // Damage block fields read by the drive chain; null for an undamaged car.
  const uint16_t* gearboxBits;  // bit 1 random shifts, bit 2 no 2nd, bit 3 no 4th gear
  float* shiftCountdown;        // seconds to the next random shift
  const float* drivetrainDamage;
  uint32_t human;               // 1: the damage of a human car takes effect
  uint32_t finished;            // 1 once the car has finished the race
  uint32_t raceTime;            // race time in 0.1 ms (0 before the start)
  // The damage effects of the drive chain (after the gearbox), called with
  // owner; none for a car without damage handling.
  void (*damageApply)(void* owner, float dt);
  void* owner;
};
