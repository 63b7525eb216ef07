/*
 * Checks what a car's physics state becomes for display and sound. Each test writes inputs
 * straight into a TestCar, makes an update call and reads the results from the same car.
 * car_WheelVisualsUpdate takes a time step and moves angles on from their last values, while
 * car_VisualStateUpdate takes none and works from the state as it stands. The table tests build a
 * new car for each row, so nothing carries over between rows.
 */
#include "Source/g_car_visual.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/Source/car_race_fixture.h"

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

TEST(CarVisual, ShownWheelSpin) {
  // Front-driven car reversing at 5 m/s (rolling rate -5 / 0.34 = -14.7).
  struct Row { uint32_t wheel; bool ground; float omega, shown; };
  const float roll = -5.0f / 0.34f;
  const Row rows[] = {{2, true, -30.0f, roll},   // undriven, ground: not below the rolling rate
                      {2, true, -3.0f, -3.0f},
                      {3, false, -30.0f, roll},  // undriven, airborne: clamped to its size
                      {3, false, 30.0f, -roll},
                      {0, true, -30.0f, -30.0f}};  // driven wheels show their spin
  for (const Row& r : rows) {
    TestCar car;
    car.physics.driveLayout = 0;
    car.physics.wheelRadius = 0.34f;
    car.physics.body.localVelocity[2] = -5.0f;
    // The wheels' ground bits lie side by side, so the shift marks only the tested wheel; zero
    // leaves the whole car airborne.
    car.physics.flags = r.ground ? (CAR_FLAG_WHEEL0_GROUND << r.wheel) : 0u;
    car.physics.wheels[r.wheel].omega = r.omega;
    car_WheelVisualsUpdate(&car.physics, 0.01f);
    // One step from angle 0 leaves the shown rate times 0.01 s: -14.7 rad/s gives -0.147 rad.
    EXPECT_NEAR(car.physics.wheelAngle[r.wheel], r.shown * 0.01f, 1e-5f) << r.wheel;
  }
}

// At 0.625 s a step, 400 rad/s turns the wheel by 250 rad and 20106 rad/s by about 12566 rad. The
// car is shared, so the angle carries over from one speed to the next.
TEST(CarVisual, WheelAngleStaysInRangeOnLongFrames) {
  TestCar car;
  car.physics.driveLayout = 2;
  for (float omega : {400.0f, -400.0f, 20106.0f}) {
    car.physics.wheels[1].omega = omega;
    for (int i = 0; i < 20; ++i) {
      car_WheelVisualsUpdate(&car.physics, 0.625f);
      EXPECT_LT(car.physics.wheelAngle[1], CAR_WHEEL_ANGLE_WRAP);
      EXPECT_GE(car.physics.wheelAngle[1], -CAR_WHEEL_ANGLE_WRAP);
    }
  }
}

TEST(CarVisual, SteeringDisplayAndWheelMatrices) {
  TestCar car;
  car.physics.steerAngle[0] = car.physics.steerAngle[1] = 0.3f;
  car.physics.wheelAngle[2] = 0.5f;
  car_WheelVisualsUpdate(&car.physics, 0.05f);
  // The second step has only 0.1 rad left of its possible 0.2, so it must stop at 0.3 and not
  // overshoot to 0.4.
  EXPECT_FLOAT_EQ(car.physics.steerDisplay[0], 0.2f);  // 4 rad/s
  car_WheelVisualsUpdate(&car.physics, 0.05f);
  EXPECT_FLOAT_EQ(car.physics.steerDisplay[1], 0.3f);
  for (int w = 0; w < 4; ++w) {
    const GE_MATRIX* m = &car.matrices[1 + w];
    EXPECT_NEAR(Dot(m->right, m->right), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(m->up, m->up), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(m->right, m->up), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(m->up, m->forward), 0.0f, 1e-5f);
    const PHY_WHEEL& wh = car.physics.wheels[w];
    EXPECT_NEAR(m->position[1], wh.mount[1] - wh.suspLength + car.physics.wheelRadius, 1e-5f);
  }
  // Wheels 0 and 3 face outward on the left side: their right rows point -x.
  EXPECT_LT(car.matrices[1].right[0], -0.9f);
  // The front wheels are steered by 0.3 rad and cos 0.3 = 0.955, hence the looser limit for wheel
  // 0 above; the rear wheels are not steered.
  EXPECT_LT(car.matrices[4].right[0], -0.99f);
  EXPECT_GT(car.matrices[3].right[0], 0.99f);
  EXPECT_NEAR(car.matrices[3].up[2], std::sin(car.physics.wheelAngle[2]), 1e-5f);
}

// The level rises with sideways speed up to 1; 0.589049 is 0.75 x atan(1). The rows fit a body
// slip factor of min(16 x bodySlip, 1): 1 at 0.1 and 0.48 at 0.03.
TEST(CarVisual, TyreEffectLevels) {
  struct Row { float lat, slipTan, bodySlip, level; };
  const Row rows[] = {{8.0f, 1.0f, 0.1f, 1.0f},
                      {2.0f, 1.0f, 0.1f, 0.589049f},
                      {2.0f, 1.0f, 0.03f, 0.589049f * 0.48f},
                      {0.0f, 1.0f, 0.1f, 0.0f}};
  for (const Row& r : rows) {
    TestCar car;
    car.area.contact[1].latVelocity = r.lat;
    car.physics.wheels[1].slipTan = r.slipTan;
    car.area.visual.bodySlip = r.bodySlip;
    car_VisualStateUpdate(&car.racer);
    EXPECT_NEAR(car.area.contact[1].effectLevel, r.level, 1e-4f) << r.lat << " " << r.bodySlip;
  }
}

// A positive effect is wheel spin, a negative one locking. The same slip of 0.5 gives 0.4 at 20
// rad/s but 0.15 at 5 rad/s, a slip of -0.02 is too small to count, and 3.0 is capped at 1.
TEST(CarVisual, SpinAndLockEffects) {
  // Front-driven car: wheel 0 driven, wheel 2 not.
  struct Row { uint32_t wheel; float slip, omega, forward, effect; };
  const Row rows[] = {{0, 0.5f, 20.0f, 1.0f, 0.4f},   {0, 0.5f, 5.0f, 1.0f, 0.15f},
                      {2, 0.5f, 20.0f, 1.0f, 0.0f},   {0, -0.3f, 5.0f, 5.0f, -0.5f},
                      {0, -0.02f, 5.0f, 5.0f, 0.0f},  {0, 3.0f, 50.0f, 1.0f, 1.0f}};
  for (const Row& r : rows) {
    TestCar car;
    car.physics.driveLayout = 0;
    car.physics.body.localVelocity[2] = r.forward;
    car.physics.wheels[r.wheel].slipRatio = r.slip;
    car.physics.wheels[r.wheel].omega = r.omega;
    car_VisualStateUpdate(&car.racer);
    EXPECT_NEAR(car.area.contact[r.wheel].spinEffect, r.effect, 1e-5f) << r.wheel << " " << r.slip;
  }
}

TEST(CarVisual, EngineValuesAndFlags) {
  TestCar car;
  car.physics.gear = 1;
  car.physics.throttle = 0.5f;
  car.physics.rpm = 1500.0f;
  car.physics.engineNoteScale = 10.0f;
  car.physics.shiftState = 1;
  car.physics.controls.handbrake = 0.5f;
  car.physics.body.velocity[0] = 3.0f;
  car.physics.body.velocity[2] = 4.0f;
  car_VisualStateUpdate(&car.racer);
  const CAR_VISUAL& v = car.area.visual;
  EXPECT_EQ(v.engineSpeedShown, 3000.0f);
  EXPECT_EQ(v.engineNote, 10000.0f);
  EXPECT_EQ(v.visualFlags, uint32_t{CAR_VISUAL_ALWAYS | CAR_VISUAL_SHIFT_UP | CAR_VISUAL_HANDBRAKE});
  EXPECT_FLOAT_EQ(v.velocityDir[0], 0.6f);
  // A standing car keeps the last direction.
  car.physics.body.velocity[0] = car.physics.body.velocity[2] = 0.0f;
  // In gear 1 the shown speed was 3000 at 1500 rpm; in gear 3 the same throttle leaves the rpm as
  // it is.
  car.physics.gear = 3;
  car_VisualStateUpdate(&car.racer);
  EXPECT_FLOAT_EQ(v.velocityDir[2], 0.8f);
  EXPECT_EQ(v.engineSpeedShown, 1500.0f);
}

TEST(CarVisual, AttachPointsFollowTheBody) {
  TestCar car;
  car.place(10.0f, 1.0f, 20.0f, 3.14159265f / 2.0f);  // facing +x
  // Facing +x, the point's 2 m forward go into world x: 10 + 2 = 12.
  const float a[3] = {0.0f, 0.5f, 2.0f};
  std::memcpy(car.data.attachA, a, sizeof a);
  car_VisualStateUpdate(&car.racer);
  const CAR_VISUAL& v = car.area.visual;
  EXPECT_NEAR(v.attachA[0], 12.0f, 1e-5f);
  EXPECT_NEAR(v.attachA[1], 1.5f, 1e-5f);
  EXPECT_NEAR(v.attachA[2], 20.0f, 1e-5f);
  EXPECT_NEAR(v.forwardAxis[0], 1.0f, 1e-6f);
}

// Both wheels of one axle must be compressed (1 is fully extended); a front and a rear wheel
// together do not count. An impact already recorded, 50 here, is not replaced.
TEST(CarVisual, BottomingOutGivesASoundImpact) {
  struct Row { float ext[4]; float existing; bool expected; };
  const Row rows[] = {{{1, 1, 0.4f, 0.4f}, 0.0f, true},
                      {{0.4f, 0.4f, 1, 1}, 0.0f, true},
                      {{0.4f, 1, 0.4f, 1}, 0.0f, false},
                      {{1, 1, 0.4f, 0.4f}, 50.0f, false}};
  for (const Row& r : rows) {
    TestCar car;
    std::memcpy(car.physics.suspExtension, r.ext, sizeof r.ext);
    car.area.impact.impactStrength = r.existing;
    car_VisualStateUpdate(&car.racer);
    const IMPACT_RECORD& im = car.area.impact;
    EXPECT_EQ(im.impactStrength == 1000.0f, r.expected);
    if (r.expected) {
      EXPECT_EQ(im.impactSurface, uint32_t{SURFACE_BOTTOMING});
      EXPECT_EQ(im.impactKind, uint32_t{IMPACT_KIND_WALL});
      EXPECT_EQ(im.impactLocal[1], car.physics.wheels[0].mount[1]);
    }
  }
}
