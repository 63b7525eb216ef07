// Watchdogs that keep cars drivable (stuck, upside down, overturned,
// stalled against a wall), the reset of a car onto the track at a
// collision-map segment (also the grid placement), the point-in-hull test,
// and the quantised broadcast state of a car.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Source/g_car_race.h"

// The broadcast state on the wire: little-endian, packed, no pointers.
#pragma pack(push, 1)
struct CAR_STATE_PACKED {
  float position[3];        // body position
  float orientation[4];     // w, x, y, z
  int8_t direction[3];      // unit velocity direction x 127
  uint8_t speed;            // |forward speed| in m/s
  uint8_t engineNote;       // shown engine speed / 64
  uint8_t boost;
  uint8_t effectLevel[4];   // x 255
  int8_t signedEffect[4];   // x 127
  uint8_t surface[4];       // low byte of the surface under each wheel
  uint8_t gearMotion;       // gear x 32 | CAR_MOTION_*
  uint8_t damageVisual;     // drivetrain level (0..3) x 64 | visual flags (below 64)
  uint8_t suspExtension[4]; // x 255
  int8_t steer;             // steerAngle[0] x 127
  uint8_t brokenMask;
};
#pragma pack(pop)
static_assert(sizeof(CAR_STATE_PACKED) == 54, "the packed car state is 54 bytes");
static_assert(offsetof(CAR_STATE_PACKED, orientation) == 12);
static_assert(offsetof(CAR_STATE_PACKED, direction) == 28);
static_assert(offsetof(CAR_STATE_PACKED, speed) == 31);
static_assert(offsetof(CAR_STATE_PACKED, engineNote) == 32);
static_assert(offsetof(CAR_STATE_PACKED, boost) == 33);
static_assert(offsetof(CAR_STATE_PACKED, effectLevel) == 34);
static_assert(offsetof(CAR_STATE_PACKED, signedEffect) == 38);
static_assert(offsetof(CAR_STATE_PACKED, surface) == 42);
static_assert(offsetof(CAR_STATE_PACKED, gearMotion) == 46);
static_assert(offsetof(CAR_STATE_PACKED, damageVisual) == 47);
static_assert(offsetof(CAR_STATE_PACKED, suspExtension) == 48);
static_assert(offsetof(CAR_STATE_PACKED, steer) == 52);
static_assert(offsetof(CAR_STATE_PACKED, brokenMask) == 53);

// Motion flags (low five bits of gearMotion).
enum { CAR_MOTION_THROTTLE = 1u << 0, CAR_MOTION_BRAKE = 1u << 1, CAR_MOTION_FORWARD = 1u << 2 };

// What a computer driver tells the watchdogs (CAR_RACER driverState): its
// driver flags (bit 0, CAR_DRIVER_RECOVERY, while it backs out) and how the
// car gets on along the track.
enum : uint32_t {
  CAR_DRIVER_RECOVERY = 1u << 0,
  CAR_DRIVER_GAINED = 1u << 16,   // the car reached new ground along the track in this step
  CAR_DRIVER_STALLED = 1u << 17   // it has reached none for too long: put it back
};

// Every physics step for every car, first: slow and upside-down timers.
void car_Watchdogs(CAR_RACER* car, float dt);
// 1, or 0 when the car must be put back on the track.
int car_StuckCheck(CAR_RACER* car, float dt);
// Puts the car back on the track at a segment (taken modulo the segment
// count, -1 is the last) with lateral and longitudinal offsets in metres,
// facing along the track in the direction raced. Returns the result of the
// racing-line placement; 0 after a report when there is no map or it has
// no segments.
int car_ResetOntoTrack(CAR_RACER* car, int32_t segment, float lateral, float longitudinal);
// 1 when the world point lies inside the car's hull (a point on a hull
// plane is outside).
int car_PointInHull(const CAR_PHYSICS* physics, const float point[3]);

// Quantises the car's state; every conversion saturates (values that are
// not numbers give 0).
void car_StatePack(CAR_STATE_PACKED* packed, const CAR_RACER* car);
// Expands a packed state; the first word of the state is left as it is.
void car_StateUnpack(CAR_STATE* state, const CAR_STATE_PACKED* packed);
// After a human car's dynamics: packs it and unpacks into its own state.
void car_StateRecord(CAR_RACER* car);
