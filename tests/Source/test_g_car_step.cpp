// The physics step of the cars of a race, for one human car: countdown
// control masking, holding at the start, and a step of length 0.
#include "Source/g_car_step.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/CarRig.h"
#include "tools/drive/DriveRun.h"

namespace {

using Rig = test_FlatRig;

TEST(CarStep, CountdownMasksTheControlsAndRevsTheEngine) {
  Rig r;
  CAR_PHYSICS& p = r.p();
  float peakRpm = 0.0f;
  for (int tick = 0; tick < 480; ++tick) {  // 3 s of countdown
    p.controls.brake = 1.0f;  // the player holds the brake all along
    p.controls.steer = 0.5f;
    drive_Step(r.car.get(), CAR_MODE_COUNTDOWN);
    const float t = p.settleTime;
    if (t < 2.0f) {
      EXPECT_EQ(p.controls.brake, 0.0f) << t;
      EXPECT_EQ(p.controls.steer, 0.0f) << t;
      EXPECT_EQ(p.controls.throttle, (t > 0.1f && t < 0.9f) ? 1.0f : 0.0f) << t;
    } else {
      EXPECT_EQ(p.controls.brake, 1.0f) << t;
    }
    EXPECT_TRUE(p.flags & CAR_FLAG_HELD);
    // Held: 5000 on every wheel, until the foot brake takes over.
    if (t < 2.0f)
      for (const PHY_WHEEL& w : p.wheels) ASSERT_EQ(w.brakeTorque, 5000.0f) << t;
    else
      EXPECT_EQ(p.wheels[2].brakeTorque, 4000.0f);
    if (t < 1.0f && p.rpm > peakRpm) peakRpm = p.rpm;
  }
  EXPECT_GT(peakRpm, 3000.0f) << "free revs while held";
  EXPECT_NEAR(p.settleTime, 3.0f, 1e-3f);
  // Race mode releases the car; settle mode holds it without counting.
  drive_Step(r.car.get(), CAR_MODE_RACE);
  EXPECT_FALSE(p.flags & CAR_FLAG_HELD);
  const float settle = p.settleTime;
  drive_Step(r.car.get(), CAR_MODE_SETTLE);
  EXPECT_TRUE(p.flags & CAR_FLAG_HELD);
  EXPECT_EQ(p.settleTime, settle);
}

TEST(CarStep, AStepOfLengthZeroChangesNothing) {
  Rig r;
  drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
  CAR_PHYSICS& p = r.p();
  p.controls.throttle = 1.0f;
  for (int i = 0; i < 200; ++i) drive_Step(r.car.get(), CAR_MODE_RACE);
  const uint64_t before = drive_StateHash(r.car.get());
  CAR_RACER* racer = &r.car->racer;
  car_CarsStep(&racer, 1, CAR_MODE_RACE, 0.0f, nullptr);
  EXPECT_EQ(drive_StateHash(r.car.get()), before);
  drive_Step(r.car.get(), CAR_MODE_RACE);
  EXPECT_NE(drive_StateHash(r.car.get()), before);
}

}  // namespace
