// The physics step of one human-driven car.
#include "Source/g_car_step.h"

#include <cstring>

#include "Source/g_car_body.h"
#include "Source/g_car_engine.h"

int car_HumanStep(CAR_SIM* car, uint32_t mode, float dt) {
  if (dt == 0.0f) return 1;
  CAR_PHYSICS* p = car->physics;
  p->gripModifier = p->gripSource;
  p->body.flags = 0;

  if (mode == CAR_MODE_COUNTDOWN) {
    p->settleTime += dt;
    p->flags |= CAR_FLAG_HELD;
    // The first two seconds of the countdown read no input; the engine is
    // revved between 0.1 and 0.9 s.
    if (p->settleTime < 2.0f) {
      std::memset(&p->controls, 0, sizeof p->controls);
      if (p->settleTime > 0.1f && p->settleTime < 0.9f) p->controls.throttle = 1.0f;
    }
  } else if (mode == CAR_MODE_SETTLE) {
    p->flags |= CAR_FLAG_HELD;
  } else {
    p->flags &= ~CAR_FLAG_HELD;
  }

  car_DriveStep(car, dt);
  car_DynamicsStep(car, dt);
  return 1;
}
