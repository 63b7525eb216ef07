// Headless driving of several cars on one track.
#include "tools/drive/DriveMulti.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_step.h"
#include "Source/g_car_hash.h"

// Builds a race of several cars and steps them together at a fixed rate. multi_RaceInit comes
// first, because multi_CarAdd binds each new car to the race's map and links before placing it.
// multi_Run then settles the cars and feeds each human car's script into multi_Step, 160 times per
// second of race time. A car's place in the list is also its index, and multi_StateHash reduces
// the outcome to one number.
void multi_RaceInit(MULTI_RACE* race, WCOL_MAP* map, uint32_t damageMode) {
  race->map = map;
  race->links = CAR_RACE_LINKS{};
  race->links.damageMode = damageMode;
  race->links.gridOffset = 0;  // j = i - 1: forward along rising segment numbers
  race->cars.clear();
  race->racers.clear();
  race->tick = 0;
}

// The quaternion is heading times roll, in w, x, y, z order: heading 0 with roll pi gives (0, 0,
// 0, 1), upside down with the nose still towards +z. The map is read from the racer, so the car
// has to be bound before it is placed.
void multi_CarPlace(MULTI_CAR* car, float x, float y, float z, float heading, float roll) {
  const float cy = std::cos(heading / 2.0f), sy = std::sin(heading / 2.0f);
  const float cr = std::cos(roll / 2.0f), sr = std::sin(roll / 2.0f);
  // Heading about y, then roll about the car's own forward axis.
  const float orientation[4] = {cy * cr, sy * sr, sy * cr, cy * sr};
  const float position[3] = {x, y, z};
  PHY_BODY* b = &car->physics.body;
  WCOL_MAP* map = car->racer.sim.map;
  drive_BodyPlace(b, map, position, orientation);
  if (!map) return;
  for (PHY_WHEEL& wh : car->physics.wheels) wh.probe.segmentIndex = b->pointProbes[0].segmentIndex;
}

MULTI_CAR* multi_CarAdd(MULTI_RACE* race, const CAR_DATA* data, uint32_t controller, float x,
                        float z, float heading, const DRIVE_SCRIPT& script) {
  auto car = std::make_unique<MULTI_CAR>();
  GE_MATRIX* m[5];
  for (int i = 0; i < 5; ++i) {
    ge_MatrixIdentity(&car->matrices[i]);
    m[i] = &car->matrices[i];
  }
  car->physics.transmission = script.transmission;
  // On failure the car is freed on return and the race is unchanged, since neither list has been
  // touched yet.
  if (!car_Init(&car->physics, data, m, 0, 0, nullptr)) return nullptr;
  const uint32_t index = static_cast<uint32_t>(race->cars.size());
  car_RacerBind(&car->racer, &car->physics, &car->area, race->map, &race->links, index, controller);
  if (controller == CAR_REMOTE) car->racer.received = &car->received;
  car->script = script;
  multi_CarPlace(car.get(), x, 0.7f, z, heading, 0.0f);
  // This pointer survives growth of the lists, because each car is its own heap allocation.
  race->racers.push_back(&car->racer);
  race->cars.push_back(std::move(car));
  return race->cars.back().get();
}

namespace {

// The index picks the car directly, which relies on multi_CarAdd binding each one with its
// position in the list.
void StuckReset(void* context, uint32_t index) {
  MULTI_CAR* car = static_cast<MULTI_RACE*>(context)->cars[index].get();
  car_StuckReset(&car->racer);
  ++car->resets;
}

}  // namespace

void multi_Step(MULTI_RACE* race, uint32_t mode, float dt) {
  if (dt == 0.0f) return;
  CAR_STEP_HOOKS hooks{};
  hooks.context = race;
  hooks.stuckReset = StuckReset;
  const uint32_t n = static_cast<uint32_t>(race->racers.size());
  car_CarsStep(race->racers.data(), n, mode, dt, &hooks);
  // The headless run shows every step as a frame.
  car_CarsVisuals(race->racers.data(), n, dt);
  ++race->tick;
}

void multi_Run(MULTI_RACE* race, double seconds) {
  car_RandomSeed(CAR_RANDOM_SEED);
  for (auto& c : race->cars) {
    c->physics.controls = CAR_CONTROLS{};
    c->nextEvent = 0;
    c->held = CAR_CONTROLS{};
    c->racer.sim.raceTime = 0;
  }
  for (int i = 0; i < DRIVE_SETTLE_STEPS; ++i) multi_Step(race, CAR_MODE_SETTLE, DRIVE_STEP);
  // Adding 0.5 rounds to the nearest step: 0.01 s is 1.6 steps and runs 2.
  const uint64_t ticks = static_cast<uint64_t>(seconds * 160.0 + 0.5);
  for (uint64_t t = 0; t < ticks; ++t) {
    const double now = static_cast<double>(t) / 160.0;
    for (auto& c : race->cars) {
      if (c->racer.controller == CAR_HUMAN) {
        const uint32_t shift = drive_ScriptControls(c->script, &c->nextEvent, now, &c->held);
        c->physics.controls = c->held;
        // The shift bits go into this step's controls but not into held, so one script event asks
        // for one step only.
        c->physics.controls.bits |= shift;
      }
      // Race time counts ten-thousandths of a second, rounded down: step 1 gives 62 and step 160
      // gives 10000.
      c->racer.sim.raceTime = static_cast<uint32_t>(t * 10000 / 160);
    }
    multi_Step(race, CAR_MODE_RACE, DRIVE_STEP);
  }
}

// Each car's hash continues from the previous one, so the order of the cars affects the result
// too.
uint64_t multi_StateHash(const MULTI_RACE* race) {
  CAR_HASH h;
  for (const auto& c : race->cars) {
    const CAR_PHYSICS& p = c->physics;
    h.h = car_PhysicsHash(h.h, p);
    // The set-up values the pit stops change, beside the physics state.
    h.v(p.springRate);
    h.v(p.brakeTorqueMax);
    h.v(p.torqueScale);
    h.v(p.gearRatio);
    h.v(p.wheelAngle);
    h.v(p.body.prevContactPoint);
    const CAR_COLLISION_AREA& a = c->area;
    h.v(a.brokenMask);
    h.v(a.impact.impactStrength);
    h.v(a.impact.stepStrength);
    h.v(a.damage);
    h.v(a.event.changeFlags);
    h.v(a.event.lastKind);
    h.v(c->resets);
  }
  h.v(car_RandomState());
  return h.h;
}

