// Headless driving of one car: a car set up from its catalogue record and
// placed on a collision map, driven step by step from a scripted control
// sequence, with a hash of its state for determinism checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car_hash.h"
#include "Source/g_car_race.h"

// One car with everything its physics step reaches, bound as a race car
// with no damage, no comments and no racing line (the race links stay
// empty). The shortcuts name the fields of the collision area the tests
// and the tools read.
struct DRIVE_CAR {
  CAR_PHYSICS physics{};
  CAR_COLLISION_AREA area{};
  GE_MATRIX matrices[5]{};
  CAR_RACE_LINKS links{};
  CAR_RACER racer{};
  CAR_SIM& sim = racer.sim;
  IMPACT_RECORD& impact = area.impact;
  WHEEL_CONTACT (&contact)[CAR_WHEELS] = area.contact;
  float& bodySlip = area.visual.bodySlip;
  uint16_t& gearboxBits = area.damage.gearboxBits;
  float& shiftCountdown = area.damage.shiftCountdown;
  float& drivetrainDamage = area.damage.drivetrain;
};

// Sets the car up from its record (0 on failure, reported) and places it
// at a position with a heading (radians about y; 0 faces +z).
int drive_CarSetup(DRIVE_CAR* car, const CAR_DATA* data, WCOL_MAP* map, uint32_t tyreType,
                   uint32_t transmission);
void drive_CarPlace(DRIVE_CAR* car, float x, float y, float z, float heading);
// Puts a body at a position with an orientation (w, x, y, z, unit), with
// the matrix rebuilt from it, the last pose the same, and the body-point
// probes on the map's segment there (when there is a map).
void drive_BodyPlace(PHY_BODY* body, const WCOL_MAP* map, const float position[3],
                     const float orientation[4]);

// A control change at a time (seconds of race time); unset fields keep
// their last value.
struct DRIVE_EVENT {
  double time = 0.0;
  int hasThrottle = 0, hasBrake = 0, hasSteer = 0, hasHandbrake = 0, hasClutch = 0;
  float throttle = 0.0f, brake = 0.0f, steer = 0.0f, handbrake = 0.0f;
  uint32_t clutch = 0;
  int shift = 0;  // +1 one gear up, -1 one gear down (manual gearbox)
};
struct DRIVE_SCRIPT {
  std::vector<DRIVE_EVENT> events;  // in time order
  double endTime = 0.0;             // seconds of race time to drive
  uint32_t transmission = 0;        // 0 automatic, 1 manual
};

// Parses a control script. One command per line, '#' starts a comment:
//   at <seconds> <key>=<value> ...   keys: throttle, brake, steer, handbrake
//                                    (numbers), clutch (0/1), shift (up/down)
//   end <seconds>                    drive until then
//   gearbox automatic|manual
// Returns 0 and a message in *error for a bad line.
int drive_ScriptParse(const std::string& text, DRIVE_SCRIPT* script, std::string* error);

// Applies the script's events due by `now` (seconds of race time) to the
// held controls, from event *next on (advanced past them); the clutch
// stays in held->bits. Returns the one-step shift bits they ask for.
uint32_t drive_ScriptControls(const DRIVE_SCRIPT& script, size_t* next, double now,
                              CAR_CONTROLS* held);

// One line of the per-second report.
struct DRIVE_SAMPLE {
  double time;
  float speedKmh;
  uint32_t gear;
  float rpm;
  float position[3];
};

enum { DRIVE_SETTLE_STEPS = 100 };
constexpr float DRIVE_STEP = 0.00625f;

// One physics step of the car in a mode (CAR_MODE_*): the race's step of
// its cars (car_CarsStep), then a frame of visuals.
void drive_Step(DRIVE_CAR* car, uint32_t mode);
// Lets the car settle on its springs (100 held steps), then drives the
// script at 160 steps a second. samples (may be null) receives one entry
// per simulated second. The physics random generator is seeded first.
void drive_Run(DRIVE_CAR* car, const DRIVE_SCRIPT& script, std::vector<DRIVE_SAMPLE>* samples);

// Hash of the car's physics (as the race's state hash takes it), its
// impact and scrape strengths and the physics random state.
uint64_t drive_StateHash(const DRIVE_CAR* car);

// The proving ground: a straight road along +z from z = -50, 12 m wide
// between walls, with a stretch of each given surface (each `length` m,
// starting at z = 0; the last one runs on for a kilometre) and, when wallZ > 0,
// a wall across the road there.
std::vector<uint8_t> drive_ProvingGround(const std::vector<uint32_t>& surfaces, float length,
                                         float wallZ);

// Where a car starts: a point and a heading.
struct DRIVE_START {
  float position[3];
  float heading;  // radians about y; 0 faces +z
};
