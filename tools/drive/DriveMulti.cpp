// Headless driving of several cars on one track.
#include "tools/drive/DriveMulti.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car_body.h"
#include "Source/g_car_collide.h"
#include "Source/g_car_damage.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_remote.h"
#include "Source/g_car_step.h"
#include "Source/g_car_visual.h"
#include "Source/g_car_watch.h"
#include "tools/databuild/DemoDatabases.h"

void multi_RaceInit(MULTI_RACE* race, WCOL_MAP* map, uint32_t damageMode) {
  race->map = map;
  race->links = CAR_RACE_LINKS{};
  race->links.damageMode = damageMode;
  race->links.gridOffset = 0;  // j = i - 1: forward along rising segment numbers
  race->cars.clear();
  race->racers.clear();
  race->tick = 0;
}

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
  if (!car_Init(&car->physics, data, m, 0, 0, nullptr)) return nullptr;
  const uint32_t index = static_cast<uint32_t>(race->cars.size());
  car_RacerBind(&car->racer, &car->physics, &car->area, race->map, &race->links, index, controller);
  if (controller == CAR_REMOTE) car->racer.received = &car->received;
  car->script = script;
  multi_CarPlace(car.get(), x, 0.7f, z, heading, 0.0f);
  race->racers.push_back(&car->racer);
  race->cars.push_back(std::move(car));
  return race->cars.back().get();
}

void multi_Step(MULTI_RACE* race, uint32_t mode, float dt) {
  if (dt == 0.0f) return;
  for (auto& c : race->cars) {
    CAR_RACER* r = &c->racer;
    CAR_PHYSICS* p = &c->physics;
    p->body.flags = 0;
    car_Watchdogs(r, dt);
    if (r->controller == CAR_HUMAN) {
      if (!car_StuckCheck(r, dt)) {
        car_ResetOntoTrack(r, static_cast<int32_t>(p->wheels[0].probe.segmentIndex), 0.0f, 0.0f);
        ++c->resets;
      }
      car_HumanStep(&r->sim, mode, dt);
      car_StateRecord(r);
    } else if (r->controller == CAR_REMOTE && c->received.received) {
      if (car_RemoteStateApply(r, &c->received)) {
        car_RemoteWorldCollide(r);
        car_RemoteImpacts(&p->body, &c->area.impact, dt);
      }
    }
  }
  const std::vector<CAR_RACER*>& racers = race->racers;
  car_CarCollideAll(racers.data(), static_cast<uint32_t>(racers.size()));
  for (CAR_RACER* r : racers) car_DamageUpdate(r);
  // The headless run shows every step as a frame.
  for (CAR_RACER* r : racers) {
    car_WheelVisualsUpdate(r->sim.physics, dt);
    if (r->controller != CAR_REMOTE) car_VisualStateUpdate(r);
  }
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
  const uint64_t ticks = static_cast<uint64_t>(seconds * 160.0 + 0.5);
  for (uint64_t t = 0; t < ticks; ++t) {
    const double now = static_cast<double>(t) / 160.0;
    for (auto& c : race->cars) {
      if (c->racer.controller == CAR_HUMAN) {
        const uint32_t shift = drive_ScriptControls(c->script, &c->nextEvent, now, &c->held);
        c->physics.controls = c->held;
        c->physics.controls.bits |= shift;
      }
      c->racer.sim.raceTime = static_cast<uint32_t>(t * 10000 / 160);
    }
    multi_Step(race, CAR_MODE_RACE, DRIVE_STEP);
  }
}

uint64_t multi_StateHash(const MULTI_RACE* race) {
  DRIVE_HASH h;
  for (const auto& c : race->cars) {
    const CAR_PHYSICS& p = c->physics;
    const PHY_BODY& b = p.body;
    h.v(p.speedKmh);
    h.v(p.rpm);
    h.v(p.gear);
    h.v(p.flags);
    h.v(p.steerAngle);
    h.v(p.springRate);
    h.v(p.brakeTorqueMax);
    h.v(p.torqueScale);
    h.v(p.gearRatio);
    h.v(p.suspExtension);
    h.v(p.wheelAngle);
    h.bytes(b.matrix, sizeof(GE_MATRIX));
    h.v(b.orientation);
    h.v(b.velocity);
    h.v(b.angularMomentum);
    h.v(b.prevContactPoint);
    for (const PHY_WHEEL& w : p.wheels) {
      h.v(w.omega);
      h.v(w.probe.segmentIndex);
    }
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

CAR_DATA multi_DemoCar() {
  CAR_DATA d = databuild_DemoCars().front();
  // Four light points: headlights then rear lights.
  const float lamps[4][3] = {{-0.6f, 0.2f, 2.1f}, {0.6f, 0.2f, 2.1f},
                             {0.6f, 0.2f, -2.0f}, {-0.6f, 0.2f, -2.0f}};
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + CAR_LAMP_POINTS, lamps, sizeof lamps);
  return d;
}
