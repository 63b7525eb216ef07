// Engine, gearbox and drivetrain on a bench: wheel speeds set directly, no
// ground.
#include "Source/g_car_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Source/g_car_surface.h"
#include "tools/drive/DriveRun.h"
#include "tests/support/CarRig.h"

namespace {

struct Bench {
  CAR_DATA data;
  std::unique_ptr<DRIVE_CAR> car = std::make_unique<DRIVE_CAR>();
  explicit Bench(uint32_t transmission = 0, uint32_t layout = 0) : data(test_RigCar(layout)) {
    EXPECT_EQ(drive_CarSetup(car.get(), &data, nullptr, 0, transmission), 1);
    car->sim.raceTime = 20000;  // past the first second of the race
  }
  CAR_PHYSICS& p() { return car->physics; }
  CAR_SIM* sim() { return &car->sim; }
  void wheels(float omega) {
    for (PHY_WHEEL& w : p().wheels) w.omega = omega;
  }
  void forward(float metresPerSecond) {
    p().body.localVelocity[2] = metresPerSecond;
    p().body.velocity[2] = metresPerSecond;
    p().speedKmh = std::fabs(metresPerSecond) * 3.6f;
  }
  void gearbox(uint32_t bits, float dt = DRIVE_STEP) { car_GearboxUpdate(sim(), bits, dt); }
  void gearboxFor(float seconds, uint32_t bits = 0) {
    for (float t = 0.0f; t < seconds; t += DRIVE_STEP) gearbox(bits);
  }
};

TEST(CarRandom, GoldenSequenceAfterTheRaceSeed) {
  car_RandomSeed(CAR_RANDOM_SEED);
  const int32_t expected[] = {21734, 30127, 26741, 23670, 30826};
  for (int32_t e : expected) EXPECT_EQ(car_Random(), e);
  car_RandomSeed(CAR_RANDOM_SEED);
  EXPECT_EQ(car_Random(), 21734);
}

TEST(CarEngine, TorqueCurveInterpolatesAndRefusesBadSpeeds) {
  const int16_t* c = car_TorqueCurve;
  EXPECT_FLOAT_EQ(car_TorqueCurveFraction(c, 0.0f), 3319.0f / 16384.0f);
  // 5000 rpm: index 64.
  EXPECT_NEAR(car_TorqueCurveFraction(c, 5000.0f), c[64] / 16384.0f, 1e-5f);
  // Half way between entries 0 and 1 (39.0625 rpm).
  EXPECT_NEAR(car_TorqueCurveFraction(c, 39.0625f), (3319.0f + 3365.0f) / 2.0f / 16384.0f, 1e-6f);
  EXPECT_FLOAT_EQ(car_TorqueCurveFraction(c, 9500.0f), 2000.0f / 16384.0f);
  for (float bad : {9500.5f, 20000.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
    EXPECT_EQ(car_TorqueCurveFraction(c, bad), 0.0f) << bad;
}

TEST(CarGearbox, AutomaticReverseEntryAndExit) {
  Bench b;
  CAR_CONTROLS ctl{};
  ctl.brake = 1.0f;  // stopped in first, brake held, throttle released
  car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
  b.gearbox(0);
  EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_DOWN));
  b.gearboxFor(0.14f);
  EXPECT_EQ(b.p().gear, 1u);
  b.gearboxFor(0.02f);
  EXPECT_EQ(b.p().gear, 0u) << "reverse after 0.15 s";
  // In reverse the pedals swap: the brake pedal drives, the throttle brakes.
  car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
  EXPECT_EQ(b.p().throttle, 1.0f);
  EXPECT_EQ(b.p().brake, 0.0f);
  // Throttle pedal above 0.3 below 4 km/h: back to first after 0.15 s.
  ctl = CAR_CONTROLS{};
  ctl.throttle = 0.5f;
  car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
  b.gearbox(0);
  EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_UP));
  b.gearboxFor(0.16f);
  EXPECT_EQ(b.p().gear, 1u);
}

TEST(CarGearbox, ShiftsAndKickDown) {
  // Automatic up-shift above the shift speed, with the drivetrain free meanwhile.
  {
    Bench b;
    b.forward((b.p().shiftSpeed[0] + 1.0f) / 3.6f);
    b.gearbox(0);
    EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_UP));
    b.gearbox(0);
    EXPECT_TRUE(b.p().flags & CAR_FLAG_DISENGAGED);
    b.gearboxFor(0.11f);
    EXPECT_EQ(b.p().gear, 2u);
  }
  // Kick-down from fourth, at once: to second when only second's lower
  // neighbour is still reached, to first below three quarters of first's.
  struct Case {
    float speedShare;  // of 0.75 x shiftSpeed[0]
    uint32_t gear;
  } cases[] = {{1.05f, 2u}, {0.9f, 1u}};
  for (const Case& c : cases) {
    Bench b;
    b.p().gear = 4;
    b.p().throttle = 1.0f;
    b.forward(c.speedShare * 0.75f * b.p().shiftSpeed[0] / 3.6f);
    b.gearbox(0);
    EXPECT_EQ(b.p().gear, c.gear) << c.speedShare;
    EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_NONE));
  }
}

TEST(CarGearbox, ManualAndDamagedGearboxes) {
  Bench b(1);
  b.p().gear = 5;
  b.gearbox(CAR_CONTROL_SHIFT_UP);
  EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_NONE)) << "top gear: no-op";
  b.gearbox(CAR_CONTROL_SHIFT_DOWN);
  b.gearboxFor(0.11f);
  EXPECT_EQ(b.p().gear, 4u);

  // Second gear lost: 1 -> 3 and 3 -> 1.
  Bench d(1);
  d.car->gearboxBits = 1u << 2;
  d.gearbox(CAR_CONTROL_SHIFT_UP);
  d.gearboxFor(0.11f);
  EXPECT_EQ(d.p().gear, 3u);
  d.gearbox(CAR_CONTROL_SHIFT_DOWN);
  d.gearboxFor(0.11f);
  EXPECT_EQ(d.p().gear, 1u);

  // Fourth gear lost on a four-speed car: never past the top gear.
  Bench f(1);
  f.p().gearCount = 4;
  f.car->gearboxBits = 1u << 3;
  f.p().gear = 3;
  f.gearbox(CAR_CONTROL_SHIFT_UP);
  f.gearboxFor(0.11f);
  EXPECT_EQ(f.p().gear, 4u);

  // Only human cars feel the damage.
  Bench c(1);
  c.car->gearboxBits = 1u << 2;
  c.car->sim.human = 0;
  c.gearbox(CAR_CONTROL_SHIFT_UP);
  c.gearboxFor(0.11f);
  EXPECT_EQ(c.p().gear, 2u);
}

TEST(CarGearbox, DamagedGearboxJumpsOutOfGearAtRandom) {
  Bench b(1);
  b.car->gearboxBits = 1u << 1;
  b.p().gear = 3;
  b.forward(50.0f / 3.6f);
  car_RandomSeed(CAR_RANDOM_SEED);
  // The countdown starts at 0: 21734 shifts nothing and waits 21734 mod 8 s.
  b.gearbox(0);
  EXPECT_EQ(b.car->shiftCountdown, 6.0f);
  EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_NONE));
  // Then 30127 (nothing, 7 s more) and 26741 (mod 4 = 1: one gear down).
  int steps = 0;
  while (b.p().shiftState == CAR_SHIFT_NONE && steps < 160 * 20) {
    b.gearbox(0);
    ++steps;
  }
  EXPECT_EQ(b.p().shiftState, static_cast<uint32_t>(CAR_SHIFT_DOWN));
  EXPECT_NEAR(steps * DRIVE_STEP, 13.0f, 0.02f);
  EXPECT_EQ(b.car->shiftCountdown, 5.0f);
  // At 10 km/h and below nothing is drawn.
  Bench s(1);
  s.car->gearboxBits = 1u << 1;
  s.p().gear = 3;
  s.forward(9.0f / 3.6f);
  const uint32_t state = car_RandomState();
  s.gearboxFor(1.0f);
  EXPECT_EQ(car_RandomState(), state);
  EXPECT_EQ(s.p().gear, 3u);
}

TEST(CarEngine, BoostSpoolsUpFallsBackAndMultipliesTheTorque) {
  Bench b;
  CAR_PHYSICS& p = b.p();
  p.boostFactor = 1.0f;
  p.boostSpoolDivisor = 40.0f;
  p.boost = 1.0f;
  p.flags |= CAR_FLAG_DISENGAGED;
  p.rpm = 3000.0f;  // above 2000 x factor - 800
  car_EngineRpmUpdate(&p, 0.0f, 1.0f, DRIVE_STEP, 20000);
  EXPECT_FLOAT_EQ(p.boost, 1.025f);
  for (int i = 0; i < 400; ++i) car_EngineRpmUpdate(&p, 0.0f, 1.0f, DRIVE_STEP, 20000);
  EXPECT_EQ(p.boost, 100.0f) << "at most 100";
  car_EngineRpmUpdate(&p, 0.0f, 0.0f, DRIVE_STEP, 20000);
  EXPECT_FLOAT_EQ(p.boost, 97.5f) << "throttle released";
  for (int i = 0; i < 400; ++i) car_EngineRpmUpdate(&p, 0.0f, 0.0f, DRIVE_STEP, 20000);
  EXPECT_FLOAT_EQ(p.boost, 0.1f) << "at least 0.1";
  // Below the spool speed a full throttle only holds the boost.
  p.boost = 10.0f;
  p.rpm = 500.0f;
  car_EngineRpmUpdate(&p, 0.0f, 1.0f, DRIVE_STEP, 20000);
  EXPECT_EQ(p.boost, 10.0f);

  // Boost 100 adds three quarters to the torque.
  p.rpm = 4000.0f;
  p.gear = 3;
  p.boost = 100.0f;
  const float boosted = car_EngineTorque(b.sim());
  p.boostFactor = 0.0f;
  EXPECT_FLOAT_EQ(boosted, 1.75f * car_EngineTorque(b.sim()));

  // Shifting drops the boost to 25.
  p.boostFactor = 1.0f;
  p.boost = 80.0f;
  p.throttle = 0.0f;
  p.shiftState = CAR_SHIFT_UP;
  car_DrivetrainUpdate(b.sim(), 0.0f, DRIVE_STEP);
  EXPECT_LE(p.boost, 25.0f);
  EXPECT_GT(p.boost, 24.0f);
}

TEST(CarEngine, DrivetrainDamageMisfiresHumanCarsOnly) {
  Bench b;
  b.p().rpm = 4000.0f;
  b.p().gear = 3;
  const float clean = car_EngineTorque(b.sim());
  ASSERT_GT(clean, 0.0f);
  b.car->drivetrainDamage = 0.25f;  // not more than 0.25: no misfire, no draw
  const uint32_t state = car_RandomState();
  EXPECT_EQ(car_EngineTorque(b.sim()), clean);
  EXPECT_EQ(car_RandomState(), state);
  b.car->drivetrainDamage = 0.5f;
  float lowest = clean;
  for (int i = 0; i < 200; ++i) {
    const float t = car_EngineTorque(b.sim());
    ASSERT_LE(t, clean);
    ASSERT_GE(t, clean * (1.0f - 127.0f / 256.0f * 0.5f) * 0.9999f);
    if (t < lowest) lowest = t;
  }
  EXPECT_LT(lowest, clean * 0.8f);
  b.car->sim.human = 0;
  EXPECT_EQ(car_EngineTorque(b.sim()), clean);
}

TEST(CarDrivetrain, EngineBrakingIdleLimiterAndHolding) {
  // Throttle released at 5000 rpm in third: (5000 + 5000 - 2100) x -0.1.
  for (float omega : {100.0f, 0.5f}) {
    Bench b;
    b.p().gear = 3;
    b.wheels(omega);
    b.p().gearRatio[3] = 5000.0f / (b.p().axleRatio * omega * 9.549296f);
    car_DrivetrainUpdate(b.sim(), 0.0f, 0.0f);
    const float t = omega < 1.0f ? -395.0f : -790.0f;
    // Layout 0: wheel 0 gets 1.5 T at an even split (rolling resistance
    // aside, which is tiny at 0.5 rad/s and subtracted here).
    const float u = omega * 0.08366f;
    EXPECT_NEAR(b.p().wheels[0].driveTorque, 1.5f * t, 0.02f * std::fabs(t) + u * u * 40.0f)
        << omega;
  }
  // Limiter: 8100 rpm becomes 8001..9024.
  {
    Bench b;
    car_RandomSeed(CAR_RANDOM_SEED);
    for (int i = 0; i < 1000; ++i) {
      b.p().rpm = 8100.0f;
      b.p().flags |= CAR_FLAG_DISENGAGED;
      b.p().throttle = 1.0f;
      car_DrivetrainUpdate(b.sim(), 0.0f, 0.0f);
      ASSERT_GE(b.p().rpm, 8001.0f);
      ASSERT_LE(b.p().rpm, 9024.0f);
    }
  }
  // Idle: throttle released, wheels stopped.
  {
    Bench b;
    for (int i = 0; i < 500; ++i) {
      car_DrivetrainUpdate(b.sim(), 0.0f, DRIVE_STEP);
      ASSERT_GE(b.p().rpm, 801.0f);
      ASSERT_LE(b.p().rpm, 1000.0f);
      ASSERT_TRUE(b.p().flags & CAR_FLAG_IDLING);
    }
    EXPECT_FLOAT_EQ(b.p().wheels[2].brakeTorque, 4000.0f) << "engaged at 0 rpm: full hold";
  }
  // Held at the start: 5000 on every wheel whatever the throttle; free revs.
  {
    Bench b;
    b.p().flags |= CAR_FLAG_HELD | CAR_FLAG_DISENGAGED;
    b.p().throttle = 1.0f;
    const float rpm = b.p().rpm;
    car_DrivetrainUpdate(b.sim(), 0.0f, DRIVE_STEP);
    for (const PHY_WHEEL& w : b.p().wheels) EXPECT_EQ(w.brakeTorque, 5000.0f);
    EXPECT_GT(b.p().rpm, rpm);
  }
}

TEST(CarDrivetrain, SplitFavoursTheSlowerWheelByLayout) {
  struct Case {
    uint32_t layout;
    float share[4];  // of T at an even split
  } cases[] = {{0, {1.5f, 1.5f, 0.5f, 0.5f}},
               {1, {0.75f, 0.75f, 1.25f, 1.25f}},
               {2, {1.0f, 1.0f, 1.0f, 1.0f}}};
  for (const Case& c : cases) {
    Bench b(0, c.layout);
    b.wheels(30.0f);
    b.p().throttle = 1.0f;
    car_DrivetrainUpdate(b.sim(), 0.0f, 0.0f);
    float even[4];
    for (int w = 0; w < 4; ++w) even[w] = b.p().wheels[w].driveTorque;
    ASSERT_GT(even[0], 0.0f);
    for (int w = 0; w < 4; ++w)
      // Within 2 %: the rolling resistance of the driven wheels comes off.
      EXPECT_NEAR(even[w] / even[0], c.share[w] / c.share[0], 0.02f) << c.layout << " " << w;
    // One wheel of a driven axle turning faster gets less than its partner.
    Bench s(0, c.layout);
    s.wheels(30.0f);
    const int fast = c.layout == 1 ? 2 : 1, partner = c.layout == 1 ? 3 : 0;
    s.p().wheels[fast].omega = 36.0f;
    s.p().throttle = 1.0f;
    car_DrivetrainUpdate(s.sim(), 0.0f, 0.0f);
    EXPECT_LT(s.p().wheels[fast].driveTorque, s.p().wheels[partner].driveTorque) << c.layout;
  }
}

TEST(CarDrivetrain, CentreDifferentialSplitsByAxleSpeeds) {
  // All-wheel layout: kF = w1 / mF, kR = w2 / mR, kC = mF / M (each 0.5..1.5):
  // wheels (2 - kC) kF, (2 - kC)(2 - kF), kC (2 - kR), kC kR of T. The wheels
  // are off the ground, so each driven wheel loses u |u| RollK to rolling
  // resistance (u = omega x 0.08366), added back here.
  struct Row {
    float omega[4];
    float share[4];
  } rows[] = {
      // Front axle faster: mF 36, mR 30, M 33, kC 12/11.
      {{36, 36, 30, 30}, {10.0f / 11.0f, 10.0f / 11.0f, 12.0f / 11.0f, 12.0f / 11.0f}},
      // Front right faster: mF 33, kF 12/11, mR 30, M 31.5, kC 22/21.
      {{30, 36, 30, 30}, {20.0f / 21.0f * 12.0f / 11.0f, 20.0f / 21.0f * 10.0f / 11.0f,
                          22.0f / 21.0f, 22.0f / 21.0f}},
      // Rear left faster: kR = 36 / 33, kC 30 / 31.5.
      {{30, 30, 36, 30}, {22.0f / 21.0f, 22.0f / 21.0f, 20.0f / 21.0f * 10.0f / 11.0f,
                          20.0f / 21.0f * 12.0f / 11.0f}},
      // Front axle at four times the rear: kC limited to 1.5.
      {{80, 80, 20, 20}, {0.5f, 0.5f, 1.5f, 1.5f}},
  };
  for (const Row& r : rows) {
    Bench b(0, 2);
    for (int w = 0; w < 4; ++w) b.p().wheels[w].omega = r.omega[w];
    b.p().throttle = 1.0f;
    car_DrivetrainUpdate(b.sim(), 0.0f, 0.0f);
    float torque[4];
    for (int w = 0; w < 4; ++w) {
      const float u = r.omega[w] * 0.08366f;
      torque[w] = b.p().wheels[w].driveTorque + u * u * phy_Tweaks.RollK;
    }
    ASSERT_GT(torque[2], 0.0f);
    for (int w = 0; w < 4; ++w)
      EXPECT_NEAR(torque[w] / torque[2], r.share[w] / r.share[2], 1e-4f)
          << r.omega[0] << " " << r.omega[1] << " " << r.omega[2] << " " << r.omega[3] << " wheel "
          << w;
  }
}

TEST(CarDrivetrain, RollingResistanceBySurface) {
  // Every wheel on the ground with 2048 N, turning so that u = 1, clutch
  // pressed: an undriven wheel then loses the surface factor g, a driven
  // one g + RollK. Surfaces without a grip entry roll with g = 1.
  struct Case {
    int32_t surface;
    float g;
  } cases[] = {{1, car_GripEntry(1, 0)->rollBase}, {9, car_GripEntry(9, 0)->rollBase},
               {30, car_GripEntry(30, 0)->rollBase}, {31, 1.0f}, {40, 1.0f}};
  ASSERT_GT(cases[1].g, cases[0].g) << "mud rolls heavier than tarmac";
  for (const Case& c : cases) {
    Bench b;
    b.p().flags |= CAR_FLAG_DISENGAGED | (0xFu << 16);
    for (PHY_WHEEL& w : b.p().wheels) {
      w.omega = 1.0f / 0.08366f;
      w.loadShare = -2048.0f;
      w.probe.hitSurface = c.surface;
    }
    car_DrivetrainUpdate(b.sim(), 0.0f, DRIVE_STEP);
    EXPECT_NEAR(b.p().wheels[2].driveTorque, -c.g, 1e-3f * c.g) << c.surface;
    EXPECT_NEAR(b.p().wheels[0].driveTorque, -(c.g + phy_Tweaks.RollK), 1e-3f) << c.surface;
  }
}

TEST(CarDrivetrain, BrakesHandbrakeAndDrag) {
  Bench b;
  b.p().brake = 0.5f;
  car_DrivetrainUpdate(b.sim(), 0.8f, DRIVE_STEP);
  EXPECT_FLOAT_EQ(b.p().wheels[0].brakeTorque, 1500.0f);
  EXPECT_FLOAT_EQ(b.p().wheels[1].brakeTorque, 1500.0f);
  EXPECT_FLOAT_EQ(b.p().wheels[2].brakeTorque, 2400.0f);
  EXPECT_FLOAT_EQ(b.p().wheels[3].brakeTorque, 2400.0f);

  b.p().body.velocity[0] = 3.0f;
  b.p().body.velocity[2] = 20.0f;
  b.p().body.localVelocity[2] = 20.0f;
  car_AirDrag(&b.p());
  const float* f = b.p().body.externalForce;
  EXPECT_FLOAT_EQ(f[0], -2.0f * 9.0f);
  EXPECT_FLOAT_EQ(f[1], -12.0f * 1200.0f - 0.5f * 400.0f);
  EXPECT_FLOAT_EQ(f[2], -2.0f * 400.0f);
}

TEST(CarControls, SteeringGainFallsWithSpeed) {
  Bench b;
  CAR_CONTROLS ctl{};
  ctl.steer = 2.0f;  // clamped to 1
  b.p().speedKmh = 0.0f;
  car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
  EXPECT_NEAR(b.p().steerAngle[0], 0.450569f + 0.2f, 1e-6f);
  b.p().speedKmh = 100.0f;
  car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
  EXPECT_FLOAT_EQ(b.p().steerAngle[1], 0.450569f);
  ctl.bits = CAR_CONTROL_CLUTCH;
  car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
  EXPECT_TRUE(b.p().flags & CAR_FLAG_DISENGAGED);
}

TEST(CarControls, ControlsThatAreNotNumbersReadAsReleased) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (uint32_t gear : {0u, 1u}) {  // reverse swaps the pedals
    Bench b;
    b.p().gear = gear;
    CAR_CONTROLS ctl{};
    ctl.throttle = nan;
    ctl.brake = std::numeric_limits<float>::infinity();
    ctl.steer = nan;
    car_ControlsApply(&b.p(), &ctl, DRIVE_STEP);
    EXPECT_EQ(b.p().throttle, 0.0f) << gear;
    EXPECT_EQ(b.p().brake, 0.0f) << gear;
    EXPECT_EQ(b.p().steerAngle[0], 0.0f) << gear;
    b.wheels(20.0f);
    car_DrivetrainUpdate(b.sim(), nan, DRIVE_STEP);
    for (const PHY_WHEEL& w : b.p().wheels) {
      EXPECT_TRUE(std::isfinite(w.driveTorque)) << gear;
      EXPECT_TRUE(std::isfinite(w.brakeTorque)) << gear;
    }
  }
}

}  // namespace
