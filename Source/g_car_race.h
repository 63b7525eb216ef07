// One car of a race as the damage, car-to-car collision, watchdog, visual
// state and remote-car code sees it: the physics step's view of the car
// (CAR_SIM), the car's collision and effect area (visual state, broken
// lights, impact and wheel contact records, damage block and damage event
// state) and the few race values and services these modules call on.
//
// The player record owns these records; CAR_RACER only points at them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Source/g_car_sim.h"

// Per-frame display state of a car, read by effects, sound and cameras.
struct CAR_VISUAL {
  float steeredForward[3];  // forward axis turned by steerAngle[0]
  float forwardAxis[3];
  float steeredRight[3];    // right axis turned by steerAngle[0]
  float rightAxis[3];
  float upAxis[3];
  float velocityDir[3];     // unit direction of the body velocity (kept while it is 0)
  uint32_t visualFlags;     // CAR_VISUAL_*
  uint32_t gearShown;
  float forwardSpeed;       // localVelocity z, m/s
  float engineNote;         // engineNoteScale x rpm, at most 10000
  float engineSpeedShown;   // rpm, 3000 at least when pulling away in gear 0 or 1
  float boostShown, throttleShown, brakeShown;
  float bodySlip;           // body slip angle, written by the dynamics step
  // World positions of the catalogue's points (CAR_DATA attachA, attachB,
  // lampPoint, lampPoint2, attachPoint 0..3) and its lamp vectors, turned.
  float attachA[3], attachB[3];
  float lampPoint[4][3];
  float lampPoint2[4][3];
  float attachC[3], attachD[3], attachE[3], attachF[3];
  float lampDir[4][3];
  uint32_t reserved;
};

enum {
  CAR_VISUAL_ALWAYS = 1u << 0,
  CAR_VISUAL_SHIFT_UP = 1u << 1,
  CAR_VISUAL_SHIFT_DOWN = 1u << 2,
  CAR_VISUAL_HANDBRAKE = 1u << 3,
  CAR_VISUAL_IDLING = 1u << 4
};

// Damage that an event carries from race to race (it also travels in the
// replay header, so blocks read from files go through car_DamageBlockClamp).
struct DAMAGE_BLOCK {
  uint16_t flags;          // DAMAGE_FLAG_*
  uint16_t gearboxBits;    // bit i once the gearbox level reached 0.25 (i + 1)
  float shiftCountdown;    // seconds to the next random gear shift
  float steerOffset[2];    // front-left, front-right, radians
  float suspension[4];     // 0..0.6 per wheel
  float brakes[4];         // 0..0.6 per wheel
  float drivetrain;        // 0..0.5
  float gearbox;           // 0..1
  float hits[4];           // per quarter: +x+z, -x+z, -x-z, +x-z (body frame)
};
static_assert(sizeof(DAMAGE_BLOCK) == 72, "the damage block is 72 bytes");
static_assert(offsetof(DAMAGE_BLOCK, shiftCountdown) == 4);
static_assert(offsetof(DAMAGE_BLOCK, steerOffset) == 8);
static_assert(offsetof(DAMAGE_BLOCK, suspension) == 16);
static_assert(offsetof(DAMAGE_BLOCK, brakes) == 32);
static_assert(offsetof(DAMAGE_BLOCK, drivetrain) == 48);
static_assert(offsetof(DAMAGE_BLOCK, gearbox) == 52);
static_assert(offsetof(DAMAGE_BLOCK, hits) == 56);

enum {
  DAMAGE_FLAG_STEERING = 1u << 0,
  DAMAGE_FLAG_SUSPENSION = 1u << 1,
  DAMAGE_FLAG_BRAKES = 1u << 2,
  DAMAGE_FLAG_BODY = 1u << 3,        // body dented; in the change flags: drivetrain
  DAMAGE_FLAG_DRIVETRAIN = 1u << 3,
  DAMAGE_FLAG_GEARBOX = 1u << 4
};
enum {
  DAMAGE_KIND_STEERING = 0,
  DAMAGE_KIND_SUSPENSION = 1,
  DAMAGE_KIND_BRAKES = 2,
  DAMAGE_KIND_DRIVETRAIN = 3,
  DAMAGE_KIND_GEARBOX = 4
};

// What changed in the last damage step, for the drive chain and the display.
struct DAMAGE_EVENT {
  uint32_t changeFlags;  // DAMAGE_FLAG_* bits of damage that changed in this step
  uint32_t lastKind;     // DAMAGE_KIND_*
  uint32_t corner;       // corner (0..3) of the last mechanical damage
  float messageTimer;    // seconds; 5 when damage changes
};

// The collision and effect area of a car's player record, in record order.
// The race start clears all of it and copies the driver's damage block in.
struct CAR_COLLISION_AREA {
  CAR_VISUAL visual;
  uint32_t brokenMask;  // bits 0..3 lights, 4..7 edges between upper corners
  IMPACT_RECORD impact;
  WHEEL_CONTACT contact[CAR_WHEELS];
  DAMAGE_BLOCK damage;
  DAMAGE_EVENT event;
};

enum { CAR_HUMAN = 0, CAR_COMPUTER = 1, CAR_REMOTE = 2 };

// Player record flags that keep a car out of the car-to-car collisions.
enum { CAR_RACE_FLAG_HIDDEN = 1u << 0, CAR_RACE_FLAG_SHOWN_ALT = 1u << 1 };

// The race's side of these modules. The callbacks may be null: no comment,
// racing-line placement succeeds, no model to dent.
struct CAR_RACE_LINKS {
  uint32_t damageMode;  // damage preference: 0 none, 1 visible only, 2 full
  int32_t gridOffset;   // first value of the start block of the direction raced
  void* context;        // handed to every callback
  // Co-driver comment of a kind for a car.
  void (*commentRoll)(void* context, uint32_t carIndex, uint32_t kind);
  // Puts the car on the racing line after it was placed; its result is
  // the result of the reset onto the track.
  int (*lineInit)(void* context, uint32_t carIndex);
  // Exterior model of a car: level l's vertex array (x, y, z each, changed
  // in place) and its count; 0 when the model has no such level.
  int (*modelVertices)(void* context, uint32_t carIndex, uint32_t level, float** vertices,
                       uint32_t* count);
  // The fully demolished positions of level l, with the count stored with
  // them when the model was loaded; 0 when the model has none.
  int (*modelDemolished)(void* context, uint32_t carIndex, uint32_t level,
                         const float** vertices, uint32_t* count);
  // Recomputes the triangle planes after the vertices changed.
  void (*modelPlanes)(void* context, uint32_t carIndex);
};

struct CAR_RACER {
  CAR_SIM sim;                // physics, map and the area's records it reaches
  CAR_COLLISION_AREA* area;
  const CAR_RACE_LINKS* race;
  uint32_t index;             // the car's place in the player array
  uint32_t controller;        // CAR_HUMAN, CAR_COMPUTER, CAR_REMOTE
  uint32_t raceFlags;         // CAR_RACE_FLAG_*
  uint32_t driverState;       // computer cars: what the driver tells the watchdogs (CAR_DRIVER_*)
  CAR_STATE* received;        // remote cars: the received state, else none
  uint32_t refusedStates;     // remote cars: received states that could not be applied
};

// Fills a CAR_RACER for a car: the CAR_SIM points at the physics, the map
// and the area's impact, wheel contact, body slip and damage fields, and
// the drive chain applies the car's damage.
void car_RacerBind(CAR_RACER* car, CAR_PHYSICS* physics, CAR_COLLISION_AREA* area,
                   WCOL_MAP* map, const CAR_RACE_LINKS* race, uint32_t index,
                   uint32_t controller);

