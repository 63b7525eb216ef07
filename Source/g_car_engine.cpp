// Engine, gearbox and drivetrain.
#include "Source/g_car_engine.h"

#include <cmath>

#include "Source/g_car_surface.h"
#include "Source/g_car_vec.h"

namespace {

// One sequence serves damage rolls, gear jumps, torque loss, idle and the rev limiter. Adding,
// removing or reordering a draw changes every later result, so a race would no longer repeat from
// the same input.
uint32_t g_randomState = CAR_RANDOM_SEED;

constexpr float kGravity = 12.0f;
constexpr float kHoldBrake = 5000.0f;

// Ratio of a wheel to its pair's mean, kept within 0.5..1.5.
inline float splitRatio(float wheel, float mean) {
  // Standing wheels have mean 0 and get an even split instead of a division by zero. Speeds 30 and
  // 10 have mean 20, so the ratios are 1.5 and 0.5. The clamp also keeps 2 - ratio, the partner's
  // share, within 0.5..1.5.
  if (mean == 0.0f) return 1.0f;
  return car_Clamp(wheel / mean, 0.5f, 1.5f);
}

// Damaged gearboxes skip the lost gear; never past the top gear.
void skipLostGearUp(CAR_PHYSICS* p, uint32_t b) {
  if ((b & 4u) && p->gear == 2) p->gear = 3;
  if ((b & 8u) && p->gear == 4) p->gear = 5;
  if (p->gear > p->gearCount) p->gear = p->gearCount;
}

// Cars not driven by a human, or without linked damage bits, shift as if undamaged.
uint32_t gearboxBits(const CAR_SIM* car) {
  return (car->human && car->gearboxBits) ? *car->gearboxBits : 0u;
}

}  // namespace

void car_RandomSeed(uint32_t seed) { g_randomState = seed; }
uint32_t car_RandomState() { return g_randomState; }

int32_t car_Random() {
  // Unsigned arithmetic wraps by definition. The result is taken from the upper bits because the
  // low bits of such a generator repeat after short periods.
  g_randomState = g_randomState * 214013u + 2531011u;
  return static_cast<int32_t>((g_randomState >> 16) & 0x7FFFu);
}

float car_TorqueCurveFraction(const int16_t* curve, float rpm) {
  if (!curve || !(rpm >= 0.0f) || !(rpm <= 9500.0f)) return 0.0f;  // NaN fails both tests
  // Curve points lie 78.125 rpm apart and 16384 stands for 1.0. At 5050 rpm t is 64.64, so the
  // result lies 64% of the way from point 64 to point 65.
  float t = rpm * 0.0128f;
  int32_t i = static_cast<int32_t>(t);
  // Keeps curve[i + 1] inside the table.
  if (i > CAR_TORQUE_POINTS - 2) i = CAR_TORQUE_POINTS - 2;
  float f = t - static_cast<float>(i);
  float a = static_cast<float>(curve[i]);
  float b = static_cast<float>(curve[i + 1]);
  return (a + (b - a) * f) / 16384.0f;
}

void car_ControlsApply(CAR_PHYSICS* p, const CAR_CONTROLS* c, float dt) {
  // Controls may come from a replay file: a pedal that is not a finite
  // number reads as released, so it cannot spread through the physics.
  const float throttlePedal = std::isfinite(c->throttle) ? c->throttle : 0.0f;
  const float brakePedal = std::isfinite(c->brake) ? c->brake : 0.0f;
  // In automatic reverse the pedals swap roles: the brake pedal drives backwards and the throttle
  // pedal brakes. Code after this point reads the swapped values from p, not the raw controls.
  if (p->transmission == 0 && p->gear == 0) {
    p->throttle = brakePedal;
    p->brake = throttlePedal;
  } else {
    p->throttle = throttlePedal;
    p->brake = brakePedal;
  }
  p->throttleTime = (p->throttle > 0.1f) ? p->throttleTime + dt : 0.0f;

  p->flags = (p->flags & ~CAR_FLAG_CONTROL0) | (c->bits & CAR_CONTROL_FLAG0);
  if ((c->bits & CAR_CONTROL_CLUTCH) || (p->flags & CAR_FLAG_HELD))
    p->flags |= CAR_FLAG_DISENGAGED;
  else
    p->flags &= ~CAR_FLAG_DISENGAGED;

  float k = phy_Tweaks.WheelScale;
  // Slow cars steer further: the scale gains 0.2 at standstill, 0.1 at 20 km/h and nothing from 40
  // up.
  if (p->speedKmh < 40.0f) k += (40.0f - p->speedKmh) * 0.005f;
  float steer = car_Clamp(c->steer, -1.0f, 1.0f);
  if (steer != steer) steer = 0.0f;  // a steer value that is not a number steers straight
  p->steerAngle[0] = p->steerAngle[1] = steer * k;
}

// A running shift returns early, so no other shift can start until its timer runs out, and the
// gear changes at the end of that time. The clutch flag is set again in each of these steps
// because car_ControlsApply may have cleared it.
void car_GearboxUpdate(CAR_SIM* car, uint32_t bits, float dt) {
  CAR_PHYSICS* p = car->physics;
  const uint32_t b = gearboxBits(car);
  const float forward = p->body.localVelocity[2];

  if (p->shiftState == CAR_SHIFT_UP) {
    p->shiftTimer -= dt;
    p->flags |= CAR_FLAG_DISENGAGED;
    if (p->shiftTimer < 0.0f) {
      p->shiftState = CAR_SHIFT_NONE;
      if (p->gear < p->gearCount) p->gear += 1;
      skipLostGearUp(p, b);
    }
    return;
  }
  if (p->shiftState == CAR_SHIFT_DOWN) {
    p->shiftTimer -= dt;
    p->flags |= CAR_FLAG_DISENGAGED;
    if (p->shiftTimer < 0.0f) {
      p->shiftState = CAR_SHIFT_NONE;
      if (p->gear > 0) p->gear -= 1;
      // Going down, a lost gear must be left downwards. skipLostGearUp would send 3 to 2 and
      // straight back to 3.
      if ((b & 8u) && p->gear == 4) p->gear = 3;
      if ((b & 4u) && p->gear == 2) p->gear = 1;
    }
    return;
  }

  if (p->transmission == 0) {
    if (!(p->flags & CAR_FLAG_DISENGAGED)) {
      const float* v3 = p->body.velocity;
      // Automatic shifts use the full speed, including sideways and vertical motion, while
      // speedKmh holds forward speed alone.
      const float v = std::sqrt(v3[0] * v3[0] + v3[1] * v3[1] + v3[2] * v3[2]) * 3.6f;
      const uint32_t g = p->gear;
      if (g == 0) {
        // In reverse p->brake carries the throttle pedal, so this is the driver asking to go
        // forward.
        if (p->brake > 0.3f && (p->speedKmh < 4.0f || forward > 0.0f)) {
          p->shiftTimer = 0.15f;
          p->shiftState = CAR_SHIFT_UP;
        }
      } else if (g <= CAR_MAX_GEARS) {
        if (v > p->shiftSpeed[g - 1] && g < p->gearCount) {
          p->shiftTimer = 0.1f;
          p->shiftState = CAR_SHIFT_UP;
        }
        if (p->throttle <= 0.1f) {
          if (p->brake > 0.3f && (p->speedKmh < 4.0f || forward < 0.0f)) {
            // Reverse is gear 0, reached by a down-shift from 1. Setting 1 first makes the shift
            // end there, and lets car_DrivetrainUpdate recognise it and hold the wheels meanwhile.
            p->gear = 1;
            p->shiftTimer = 0.15f;
            p->shiftState = CAR_SHIFT_DOWN;
          }
        } else if (g > 1 && v < 0.75f * p->shiftSpeed[g - 2]) {
          // Kick-down, at once: to the lowest gear whose lower neighbour's
          // up-shift speed is still reached.
          uint32_t j = g - 1;
          // With up-shift speeds 60, 100 and 140 for gears 1 to 3, gear 4 at 70 km/h goes to 2: 70
          // is below 105 and 75, but not below 45.
          while (j > 1 && v < 0.75f * p->shiftSpeed[j - 2]) {
            p->gear -= 1;
            j -= 1;
          }
          p->gear -= 1;
          skipLostGearUp(p, b);
        }
      }
    }
  } else if (bits & CAR_CONTROL_SHIFT_DOWN) {
    if (p->gear == 1) {
      // Changing between first and reverse is refused at 100 km/h or more, unless the car already
      // moves in the direction of the wanted gear.
      if (p->speedKmh < 100.0f || forward < 0.0f) {
        p->shiftTimer = 0.15f;
        p->shiftState = CAR_SHIFT_DOWN;
      }
    } else if (p->gear > 1) {
      p->shiftTimer = 0.1f;
      p->shiftState = CAR_SHIFT_DOWN;
    }
  } else if ((bits & CAR_CONTROL_SHIFT_UP) && p->gear < p->gearCount) {
    if (p->gear == 0) {
      if (p->speedKmh < 100.0f || forward > 0.0f) {
        p->shiftTimer = 0.15f;
        p->shiftState = CAR_SHIFT_UP;
      }
    } else {
      p->shiftTimer = 0.1f;
      p->shiftState = CAR_SHIFT_UP;
    }
  }

  // A damaged gearbox jumps out of gear now and then.
  if ((b & 2u) && p->speedKmh > 10.0f && car->shiftCountdown) {
    float& countdown = *car->shiftCountdown;
    countdown -= dt;
    if (countdown < 0.0f) countdown = 0.0f;
    if (countdown == 0.0f) {
      int32_t r = car_Random();
      // One draw in four shifts up and one in four down, gear permitting. The same number sets the
      // next wait to 0..7, where 0 means another draw in the next step.
      if (r % 4 == 0 && p->gear > 0 && p->gear < p->gearCount) {
        p->shiftTimer = 0.1f;
        p->shiftState = CAR_SHIFT_UP;
      } else if (r % 4 == 1 && p->gear > 1) {
        p->shiftTimer = 0.1f;
        p->shiftState = CAR_SHIFT_DOWN;
      }
      countdown = static_cast<float>(r % 8);
    }
  }
}

void car_EngineRpmUpdate(CAR_PHYSICS* p, float s, float throttle, float dt, uint32_t raceTime) {
  if (p->flags & CAR_FLAG_DISENGAGED) {
    float t = 0.0f;
    if (p->engineCutTimer > 0.0f) {
      throttle = 0.5f;
      p->throttle = 0.5f;
    } else {
      t = car_TorqueCurveFraction(p->torqueCurve, std::fabs(p->rpm));
    }
    // With the clutch open the engine spins freely: it loses 2.0 of its speed per second with the
    // pedal released but 0.05 at full throttle, while curve torque speeds it up.
    p->rpm = p->rpm - (2.0f - 1.95f * throttle) * p->rpm * dt + t * throttle * dt * 13000.0f;
  } else {
    const uint32_t gear = p->gear < CAR_GEAR_SLOTS ? p->gear : CAR_GEAR_SLOTS - 1;
    // The factor 9.549296 is 60 / (2 pi), from radians per second to rpm. Wheel speed 100 with
    // ratios 2 and 4 gives about 7639 rpm.
    const float x = p->gearRatio[gear] * p->axleRatio * s * 9.549296f;
    if (raceTime < 10000u) {
      const float t = static_cast<float>(raceTime);
      // At raceTime 2500 the wheels count for a quarter and the old engine speed for three
      // quarters, which avoids a jump when the clutch closes at the start.
      p->rpm = (x * t + (10000.0f - t) * p->rpm) * 0.0001f;
    } else {
      p->rpm = x;
      if (p->rpm > 8000.0f) p->rpm = x - 2.0f * x * dt;
    }
  }

  if (p->boostFactor != 0.0f) {
    const float div = p->boostSpoolDivisor;
    if (throttle > 0.5f && p->rpm > 2000.0f * p->boostFactor - 800.0f) {
      if (div != 0.0f) p->boost += p->boost * throttle / div;
    } else {
      float fall = 2.0f * (0.5f - throttle);
      if (fall < 0.0f) fall = 0.0f;
      if (div != 0.0f) p->boost -= fall * p->boostFactor * p->boost / div;
    }
    // Boost grows in proportion to itself, so it could not rise from 0; the floor of 0.1 leaves
    // something to grow from.
    p->boost = car_Clamp(p->boost, 0.1f, 100.0f);
  }
}

float car_EngineTorque(CAR_SIM* car) {
  CAR_PHYSICS* p = car->physics;
  float t;
  if (p->rpm >= 10000.0f) {
    t = 0.0f;
  } else if (p->engineCutTimer > 0.0f) {
    t = 0.0f;
    p->throttle = 0.5f;
  } else {
    t = car_TorqueCurveFraction(p->torqueCurve, std::fabs(p->rpm));
  }
  t *= p->torqueScale;
  if (p->gear <= 1 && p->rpm < 5000.0f) {
    // Extra pulling torque for reverse and first gear: half of torqueScale at 1000 rpm, falling to
    // a tenth just below 5000.
    const float launch = (6000.0f - p->rpm) * 0.0001f * p->torqueScale;
    if (launch > 0.0f) t += launch;
  }
  if (p->boostFactor != 0.0f) t *= p->boostFactor * 0.0075f * p->boost + 1.0f;
  // Beyond 0.25 damage, each call loses a random share of torque. At damage 0.5 the loss is
  // between 0 and about 25%.
  if (car->human && car->drivetrainDamage && *car->drivetrainDamage > 0.25f)
    t *= 1.0f - static_cast<float>(car_Random() % 128) * 0.00390625f * *car->drivetrainDamage;
  if (p->gear == 0) t = -t;
  return t;
}

// Torques are rebuilt from zero on each call. Drive torque comes first, then the brakes, where
// later assignments replace earlier ones, so the order of the brake blocks decides which one wins.
void car_DrivetrainUpdate(CAR_SIM* car, float handbrake, float dt) {
  CAR_PHYSICS* p = car->physics;
  PHY_WHEEL* wh = p->wheels;
  p->engineCutTimer -= dt;
  for (int w = 0; w < CAR_WHEELS; ++w) wh[w].driveTorque = wh[w].brakeTorque = 0.0f;
  p->flags &= ~((1u << 1) | CAR_FLAG_IDLING);
  const float r0 = p->rpm;

  if (p->shiftState == CAR_SHIFT_NONE && !(p->flags & CAR_FLAG_DISENGAGED)) {
    float om[CAR_WHEELS];
    for (int w = 0; w < CAR_WHEELS; ++w) {
      const float o = wh[w].omega;
      // Wheels turning against the selected gear count as standing, so they cannot drive the
      // engine backwards.
      om[w] = (p->gear == 0) ? (o < 0.0f ? o : 0.0f) : (o > 0.0f ? o : 0.0f);
    }
    float mF = 0.0f, kF = 1.0f, mR = 0.0f, kR = 1.0f, kC = 1.0f, s = 0.0f;
    if (p->driveLayout == 0 || p->driveLayout == 2) {
      mF = (om[0] + om[1]) / 2.0f;
      // The ratio of one wheel scales its partner's torque, so the slower wheel gets more. With
      // speeds 30 and 10 on wheels 0 and 1, kF is 0.5: wheel 0 gets half its share and wheel 1 one
      // and a half.
      kF = splitRatio(om[1], mF);
    }
    if (p->driveLayout == 1 || p->driveLayout == 2) {
      mR = (om[3] + om[2]) / 2.0f;
      kR = splitRatio(om[2], mR);
    }
    if (p->driveLayout == 0) s = mF;
    else if (p->driveLayout == 1) s = mR;
    else if (p->driveLayout == 2) {
      s = (mF + mR) / 2.0f;
      kC = splitRatio(mF, s);
    }
    car_EngineRpmUpdate(p, s, p->throttle, dt, car->raceTime);

    float t;
    if (p->throttle > 0.1f) {
      t = car_EngineTorque(car) * p->throttle;
    } else {
      // Engine braking: with the pedal released at 4000 rpm in gear 3 this is (9000 - 2100) x -0.1
      // = -690. Below wheel speed 1 it fades out, so it does not push a standing car.
      t = (p->rpm + 5000.0f - 700.0f * static_cast<float>(p->gear)) * (p->throttle - 0.1f);
      if (std::fabs(s) < 1.0f) t *= std::fabs(s);
      if (p->gear == 0) t = -t;
    }
    // In each layout the four factors add up to 4t. Layouts 0 and 1 also pass part of the torque
    // to the other axle: front to rear is 3:1 in layout 0 and 3:5 in layout 1.
    switch (p->driveLayout) {
      case 0:
        wh[0].driveTorque = 1.5f * t * kF;
        wh[1].driveTorque = 1.5f * t * (2.0f - kF);
        wh[2].driveTorque = 0.5f * t * kF;
        wh[3].driveTorque = 0.5f * t * (2.0f - kF);
        break;
      case 1:
        wh[0].driveTorque = 0.75f * t * kR;
        wh[1].driveTorque = 0.75f * t * (2.0f - kR);
        wh[2].driveTorque = 1.25f * t * (2.0f - kR);
        wh[3].driveTorque = 1.25f * t * kR;
        break;
      case 2:
        wh[0].driveTorque = (2.0f - kC) * kF * t;
        wh[1].driveTorque = (2.0f - kC) * (2.0f - kF) * t;
        wh[2].driveTorque = kC * (2.0f - kR) * t;
        wh[3].driveTorque = kC * kR * t;
        break;
      default:  // layouts the catalogue does not define pass no torque
        break;
    }
  } else {
    if ((p->shiftState == CAR_SHIFT_UP && p->gear == 0) ||
        (p->shiftState == CAR_SHIFT_DOWN && p->gear == 1)) {
      for (int w = 0; w < CAR_WHEELS; ++w) wh[w].brakeTorque = kHoldBrake;
    }
    // This mean matters in the step that starts a shift, when the clutch flag is not yet set; with
    // the clutch open car_EngineRpmUpdate ignores it.
    const float s = (wh[0].omega + wh[1].omega + wh[2].omega + wh[3].omega) / 4.0f;
    if (p->shiftState != CAR_SHIFT_NONE && p->boostFactor != 0.0f && p->boost > 25.0f)
      p->boost = 25.0f;
    car_EngineRpmUpdate(p, s, p->throttle, dt, car->raceTime);
  }

  // Brakes that hold the car: at the start, against rolling the wrong way,
  // and at idle.
  if (p->flags & CAR_FLAG_HELD) {
    for (int w = 0; w < CAR_WHEELS; ++w) wh[w].brakeTorque = kHoldBrake;
  } else if (p->throttle >= 0.1f && p->shiftState == CAR_SHIFT_NONE) {
    for (int w = 0; w < CAR_WHEELS; ++w) {
      if (p->gear == 0 ? wh[w].omega > 0.3f : wh[w].omega < -0.3f) wh[w].brakeTorque = kHoldBrake;
    }
  } else if (p->rpm <= 1000.0f) {
    // Braking rises with the square of the missing engine speed: 1000 at 500 rpm and 4000 at 0 or
    // below. It must read the raw speed, before the idle code below raises it.
    float d = 1000.0f - p->rpm;
    if (d > 1000.0f) d = 1000.0f;
    d *= 0.001f;
    for (int w = 0; w < CAR_WHEELS; ++w) wh[w].brakeTorque = 4000.0f * d * d;
  }

  // Idle and rev limiter.
  if (p->rpm < 1000.0f) {
    if (p->throttle >= 0.1f) {
      p->rpm = 1000.0f;
    } else {
      // Idle wanders from the speed before this update, r0, by -15..16 and so stays within
      // 801..1000 rpm.
      p->rpm = car_Clamp(r0, 816.0f, 984.0f) + static_cast<float>(car_Random() % 32) - 15.0f;
      p->flags |= CAR_FLAG_IDLING;
    }
  }
  // The limiter throws the speed to a random value in 8001..9024, which is still inside the range
  // of the torque curve.
  if (p->rpm > 8000.0f) p->rpm = 8512.0f + static_cast<float>(car_Random() % 1024) - 511.0f;

  // Rolling resistance: each loaded wheel by its surface, a quarter on
  // itself and three quarters shared by all; driven wheels add the
  // drivetrain's own friction. Surfaces without a grip entry (31 and up)
  // roll with factor 1.
  // The wheels mostly stand on one surface: its entry is looked up once.
  float shared = 0.0f;
  int32_t entrySurface = -1;
  const GRIP_ENTRY* e = nullptr;
  for (int w = 0; w < CAR_WHEELS; ++w) {
    float own = 0.0f;
    if (p->flags & (CAR_FLAG_WHEEL0_GROUND << w)) {
      float g = 1.0f;
      const int32_t surf = wh[w].probe.hitSurface;
      if (surf >= 0) {
        // A surface without an entry is remembered too, as null, so it is not looked up again for
        // the next wheel.
        if (surf != entrySurface) {
          e = car_GripEntry(static_cast<uint32_t>(surf), p->tyreType);
          entrySurface = surf;
        }
        if (e) g = e->rollSpeed * p->rollFactor + e->rollBase;
      }
      const float r = -wh[w].loadShare * g / 2048.0f;
      own = r / 4.0f;
      shared += 0.75f * r;
    }
    if (car_WheelDriven(p->driveLayout, static_cast<uint32_t>(w))) own += phy_Tweaks.RollK;
    const float u = wh[w].omega * 0.08366f;
    wh[w].driveTorque -= u * std::fabs(u) * own;
  }
  // A second pass is needed because the shared part is complete only after all wheels have been
  // visited.
  for (int w = 0; w < CAR_WHEELS; ++w) {
    const float u = wh[w].omega * 0.08366f;
    wh[w].driveTorque -= u * std::fabs(u) * shared / 4.0f;
  }

  if (p->brake > 0.1f) {
    // The pedal replaces any holding brake set above instead of adding to it; the handbrake in
    // turn replaces the value on wheels 2 and 3.
    for (int w = 0; w < CAR_WHEELS; ++w) wh[w].brakeTorque = p->brakeTorqueMax[w] * p->brake;
  }
  if (handbrake > 0.1f) wh[2].brakeTorque = wh[3].brakeTorque = handbrake * 3000.0f;
}

void car_AirDrag(CAR_PHYSICS* p) {
  PHY_BODY* b = &p->body;
  const float* v = b->velocity;
  const float f = b->localVelocity[2];
  const float up[3] = {b->matrix ? b->matrix->up[0] : 0.0f, b->matrix ? b->matrix->up[1] : 1.0f,
                       b->matrix ? b->matrix->up[2] : 0.0f};
  // Downforce grows with the square of forward speed and acts against the body's own up axis, so
  // it tilts with the car. Without a matrix, world up is used.
  const float down = p->AirKZY * f * f;
  // The force is assigned, not added, so anything put into externalForce earlier in the step is
  // lost. Multiplying by the absolute speed keeps the drag opposed to the motion on each axis.
  b->externalForce[0] = -p->AirKZZ * std::fabs(v[0]) * v[0] - down * up[0];
  b->externalForce[1] = -kGravity * b->mass - p->AirKZZ * std::fabs(v[1]) * v[1] - down * up[1];
  b->externalForce[2] = -p->AirKZZ * std::fabs(v[2]) * v[2] - down * up[2];
}

// The order matters: controls and gearbox read speedKmh, the gearbox needs the swapped pedals, and
// the damage hook must follow the controls that rewrite the steering angles yet precede the
// drivetrain that uses the damaged parameters.
int car_DriveStep(CAR_SIM* car, float dt) {
  CAR_PHYSICS* p = car->physics;
  p->speedKmh = std::fabs(p->body.localVelocity[2]) * 3.6f;
  car_ControlsApply(p, &p->controls, dt);
  car_GearboxUpdate(car, p->controls.bits, dt);
  if (car->damageApply) car->damageApply(car->owner, dt);
  car_DrivetrainUpdate(car, p->controls.handbrake, dt);
  car_AirDrag(p);
  return 1;
}
