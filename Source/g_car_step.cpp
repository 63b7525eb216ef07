// The physics step of the cars of a race.
#include "Source/g_car_step.h"

#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_car_body.h"
#include "Source/g_car_collide.h"
#include "Source/g_car_damage.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_remote.h"
#include "Source/g_car_visual.h"
#include "Source/g_car_watch.h"

void (*car_PairCollide)(CAR_RACER* a, CAR_RACER* b) = car_CarCollide;

namespace {

constexpr float kCountdownMaskTime = 2.0f;  // seconds of countdown with no human input
constexpr float kRevStart = 0.1f;           // the engine is revved in between
constexpr float kRevEnd = 0.9f;

void StuckCheck(CAR_RACER* car, uint32_t i, float dt, const CAR_STEP_HOOKS* hooks) {
  if (car_StuckCheck(car, dt)) return;
  if (hooks && hooks->stuckReset) hooks->stuckReset(hooks->context, i);
  else car_StuckReset(car);
}

void Moved(uint32_t i, const CAR_STEP_HOOKS* hooks) {
  if (hooks && hooks->moved) hooks->moved(hooks->context, i);
}

void HumanStep(CAR_RACER* car, uint32_t i, float dt, const CAR_STEP_HOOKS* hooks) {
  StuckCheck(car, i, dt, hooks);
  car_DriveStep(&car->sim, dt);
  car_DynamicsStep(&car->sim, dt);
  car_StateRecord(car);
  Moved(i, hooks);
}

// The start of a car's step: the step's flags, the watchdogs and the mode.
void StepStart(CAR_RACER* car, uint32_t mode, float dt) {
  car_StepBegin(car->sim.physics);
  car_Watchdogs(car, dt);
  car_ModeApply(car->sim.physics, car->controller == CAR_HUMAN, mode, dt);
}

void ComputerStep(CAR_RACER* car, uint32_t i, uint32_t mode, float dt, bool prepared,
                  const CAR_STEP_HOOKS* hooks) {
  if (!hooks || !hooks->computerStep) return;
  // The driver moves the car itself and tracks it along the line.
  if (prepared) {
    hooks->computerFinish(hooks->context, i, mode, dt);
  } else {
    StuckCheck(car, i, dt, hooks);
    hooks->computerStep(hooks->context, i, mode, dt);
  }
  car_AirDrag(car->sim.physics);
}

// A state that cannot be applied (not finite, no orientation) is dropped;
// the first one of the car is reported, all are counted.
void RemoteStep(CAR_RACER* car, uint32_t i, float dt, const CAR_STEP_HOOKS* hooks) {
  const CAR_STATE* state = car->received;
  if (!state || state->received == 0) return;
  if (!car_RemoteStateApply(car, state)) {
    if (car->refusedStates++ == 0)
      LOG_WARNING("car_CarsStep: a remote car's state cannot be applied, state dropped", nullptr,
                  nullptr);
    return;
  }
  car_RemoteWorldCollide(car);
  car_RemoteImpacts(&car->sim.physics->body, &car->area->impact, dt);
  Moved(i, hooks);
}

}  // namespace

void car_StepBegin(CAR_PHYSICS* p) {
  p->gripModifier = p->gripSource;
  p->body.flags = 0;
}

void car_ModeApply(CAR_PHYSICS* p, uint32_t human, uint32_t mode, float dt) {
  if (mode == CAR_MODE_COUNTDOWN) {
    p->settleTime += dt;
    p->flags |= CAR_FLAG_HELD;
    if (human && p->settleTime < kCountdownMaskTime) {
      std::memset(&p->controls, 0, sizeof p->controls);
      if (p->settleTime > kRevStart && p->settleTime < kRevEnd) p->controls.throttle = 1.0f;
    }
  } else if (mode == CAR_MODE_SETTLE) {
    p->flags |= CAR_FLAG_HELD;
  } else if (mode == CAR_MODE_RACE) {
    p->flags &= ~CAR_FLAG_HELD;
  }
}

void car_StuckReset(CAR_RACER* car) {
  const int32_t segment = static_cast<int32_t>(car->sim.physics->wheels[0].probe.segmentIndex);
  car_ResetOntoTrack(car, segment, 0.0f, 0.0f);
}

void car_CarsStep(CAR_RACER* const* cars, uint32_t n, uint32_t mode, float dt,
                  const CAR_STEP_HOOKS* hooks) {
  if (dt == 0.0f) return;
  // The computer cars' steps begin first, each held as it stands: their
  // starts, stuck checks and preparations read and change only their own
  // car, and the drivers read a held car as it stood until it is finished.
  const bool split = hooks && hooks->computerStep && hooks->computerHold && hooks->computerPrepare &&
                     hooks->computerFinish && n <= CAR_STEP_MAX_CARS;
  if (split) {
    uint32_t computers[CAR_STEP_MAX_CARS];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (cars[i]->controller == CAR_COMPUTER) hooks->computerHold(hooks->context, i);
    for (uint32_t i = 0; i < n; ++i) {
      CAR_RACER* car = cars[i];
      if (car->controller != CAR_COMPUTER) continue;
      StepStart(car, mode, dt);
      StuckCheck(car, i, dt, hooks);
      computers[count++] = i;
    }
    if (count) hooks->computerPrepare(hooks->context, computers, count, dt);
  }
  for (uint32_t i = 0; i < n; ++i) {
    CAR_RACER* car = cars[i];
    const bool prepared = split && car->controller == CAR_COMPUTER;
    if (!prepared) StepStart(car, mode, dt);
    switch (car->controller) {
      case CAR_HUMAN: HumanStep(car, i, dt, hooks); break;
      case CAR_COMPUTER: ComputerStep(car, i, mode, dt, prepared, hooks); break;
      case CAR_REMOTE: RemoteStep(car, i, dt, hooks); break;
      default: break;
    }
  }
  for (uint32_t i = 0; i + 1 < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) car_PairCollide(cars[i], cars[j]);
  for (uint32_t i = 0; i < n; ++i) car_DamageUpdate(cars[i]);
}

void car_CarsVisuals(CAR_RACER* const* cars, uint32_t n, float elapsed) {
  for (uint32_t i = 0; i < n; ++i) car_WheelVisualsUpdate(cars[i]->sim.physics, elapsed);
  for (uint32_t i = 0; i < n; ++i)
    if (cars[i]->controller != CAR_REMOTE) car_VisualStateUpdate(cars[i]);
}
