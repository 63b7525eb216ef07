// Wheel probe, suspension, loads and the wheel pass on the flat proving
// ground.
#include "Source/g_car_wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Source/g_car_surface.h"
#include "tools/drive/DriveRun.h"
#include "tests/support/CarRig.h"

namespace {

struct Rig : test_FlatRig {
  using test_FlatRig::test_FlatRig;
  uint32_t probe() {
    car_WheelProbe(&car->sim);
    return car_SuspensionForce(&p(), DRIVE_STEP);
  }
};

TEST(CarWheel, LiftedWheelsGiveNoForceAndLandWithoutADamperJump) {
  Rig r(2.0f);
  EXPECT_EQ(r.probe(), 0u);
  for (int w = 0; w < CAR_WHEELS; ++w) {
    EXPECT_EQ(r.p().suspExtension[w], 1.0f);
    EXPECT_EQ(r.p().wheels[w].suspVelocity, 0.0f);
    EXPECT_EQ(r.p().wheels[w].suspForce, 0.0f);
    EXPECT_FALSE(r.p().flags & (CAR_FLAG_WHEEL0_GROUND << w));
  }
  // Lowered until the wheels are 10 cm into their travel: the spring
  // starts from the measured compression, the damper from rest.
  r.p().body.matrix->position[1] = 0.64f - 0.1f;
  EXPECT_EQ(r.probe(), 4u);
  for (int w = 0; w < CAR_WHEELS; ++w) {
    EXPECT_NEAR(r.p().suspExtension[w], 1.0f - 0.1f / 0.3f, 1e-4f);
    EXPECT_EQ(r.p().wheels[w].suspVelocity, 0.0f);
    const float s = 0.1f / 0.3f;
    EXPECT_NEAR(r.p().wheels[w].suspForce, (1.0f + s / 2.0f) * 25000.0f * s * 0.3f, 1.0f);
  }
  // Compressing further gives damper force on top of the spring.
  const float spring = r.p().wheels[0].suspForce;
  r.p().body.matrix->position[1] -= 0.01f;
  r.probe();
  EXPECT_GT(r.p().wheels[0].suspVelocity, 0.0f);
  EXPECT_GT(r.p().wheels[0].suspForce, spring + 1000.0f);
}

TEST(CarWheel, RestingLoadsFollowTheFrontLoadFactor) {
  Rig r(0.7f);
  drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);  // settle only
  const CAR_PHYSICS& p = r.p();
  const float g = -12.0f * p.body.mass;
  EXPECT_NEAR(p.wheels[0].loadShare, p.frontLoadFactor / 4.0f * g, 0.02f * std::fabs(g));
  EXPECT_NEAR(p.wheels[1].loadShare, p.frontLoadFactor / 4.0f * g, 0.02f * std::fabs(g));
  EXPECT_NEAR(p.wheels[2].loadShare, (2.0f - p.frontLoadFactor) / 4.0f * g,
              0.02f * std::fabs(g));
  float sum = 0.0f;
  for (const PHY_WHEEL& w : p.wheels) sum += w.suspForce;
  // The springs carry the weight; the rest clamp freezes the car as soon as
  // it is nearly still, so not exactly at their equilibrium.
  EXPECT_NEAR(sum, -g, 0.25f * std::fabs(g));
}

TEST(CarWheel, SlipOfASpinningWheelAtStandstillAndLockedWheels) {
  Rig r(0.7f);
  drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
  CAR_PHYSICS& p = r.p();
  PHY_BODY& b = p.body;
  for (int k = 0; k < 3; ++k) b.velocity[k] = b.localVelocity[k] = b.angularVelocity[k] = 0.0f;
  p.flags &= ~CAR_FLAG_HELD;
  p.throttle = 0.0f;
  for (PHY_WHEEL& w : p.wheels) w.driveTorque = w.brakeTorque = 0.0f;
  p.wheels[0].omega = 10.0f;
  p.wheels[2].omega = 2.0f;
  p.wheels[2].brakeTorque = 2000.0f;  // locked: below 3.14 rad/s with the brake on
  float F[3] = {0, 0, 0}, T[3] = {0, 0, 0};
  car_WheelPass(&r.car->sim, 0x1111, 0.0f, DRIVE_STEP, F, T);
  EXPECT_NEAR(p.wheels[0].slipRatio, 100.0f * 0.34f * 10.0f, 1e-3f);
  EXPECT_LT(p.wheels[0].omega, 10.0f) << "the ground slows the spinning wheel";
  EXPECT_EQ(p.wheels[2].omega, 0.0f);
  EXPECT_EQ(p.wheels[2].slipRatio, 0.0f);
}

// A settled car moving straight ahead at a speed, every wheel with a load,
// a slip ratio and a relaxed slip-angle tangent that the step keeps.
struct SlipRig : Rig {
  SlipRig() : Rig(0.7f) { drive_Run(car.get(), DRIVE_SCRIPT{}, nullptr); }
  void set(float kmh, float kappa, float slipTan, float load) {
    CAR_PHYSICS& q = p();
    PHY_BODY& b = q.body;
    const float v = kmh / 3.6f;
    const float lateral[3] = {-v * slipTan, 0.0f, v};  // keeps the relaxed tangent
    for (int k = 0; k < 3; ++k) {
      b.velocity[k] = b.localVelocity[k] = lateral[k];
      b.angularVelocity[k] = 0.0f;
    }
    q.speedKmh = kmh;
    q.steerAngle[0] = q.steerAngle[1] = 0.0f;
    for (PHY_WHEEL& w : q.wheels) {
      w.driveTorque = w.brakeTorque = 0.0f;
      w.loadShare = -load;
      w.omega = (1.0f + kappa) * v / q.wheelRadius;
      w.slipTan = slipTan;
    }
  }
  // The state of wheel 0 for the next step, and the body force.
  uint32_t pass(uint32_t state, float force[3]) {
    float T[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) force[k] = 0.0f;
    car_WheelPass(&car->sim, state * 0x1111u, 0.0f, DRIVE_STEP, force, T);
    return p().gripStates & 0xFu;
  }
};

TEST(CarWheel, TyreStatesFollowTheLoadScaledSlipAngleAndTheSpeedScaledSlipRatio) {
  // The static slip angle limit is StaticSlipAngF x N / 2048 (so twice the
  // tuning angle at 4096 N); the slip ratio limit is 0.075 x (1 + f), 0.15
  // from 75 km/h on.
  struct Case {
    float kmh, kappa, angleShare;  // slip angle in StaticSlipAngF
    float load;
    uint32_t from, to;
  } cases[] = {
      {80, 0.0f, 1.5f, 4096, GRIP_STICKING, GRIP_STICKING},
      {80, 0.0f, 2.5f, 4096, GRIP_STICKING, GRIP_SLIDING},
      {80, 0.0f, 1.5f, 1024, GRIP_STICKING, GRIP_SLIDING},
      {80, 0.0f, 1.5f, 4096, GRIP_SLIDING, GRIP_STICKING},
      {80, 0.0f, 2.5f, 4096, GRIP_SLIDING, GRIP_SLIDING},
      {80, 0.1f, 0.0f, 4096, GRIP_STICKING, GRIP_STICKING},
      {30, 0.1f, 0.0f, 4096, GRIP_STICKING, GRIP_SLIDING},
      {80, 0.2f, 0.0f, 4096, GRIP_SLIDING, GRIP_SLIDING},
  };
  for (const Case& c : cases) {
    SlipRig r;
    r.set(c.kmh, c.kappa, std::tan(c.angleShare * phy_Tweaks.StaticSlipAngF), c.load);
    float F[3];
    EXPECT_EQ(r.pass(c.from, F), c.to) << c.kmh << " km/h, kappa " << c.kappa << ", angle x"
                                       << c.angleShare << ", " << c.load << " N, from " << c.from;
  }
}

TEST(CarWheel, AfterTheFinishASlidingWheelGripsAsOnTarmac) {
  SlipRig r;
  for (PHY_WHEEL& w : r.p().wheels) w.probe.hitSurface = 7;  // snow, road tyres
  auto side = [&](uint32_t state, uint32_t finished) {
    r.car->sim.finished = finished;
    r.set(40.0f, 0.0f, 0.3f, 3000.0f);
    float F[3];
    r.pass(state, F);
    return F[0];
  };
  const float snow = side(GRIP_SLIDING, 0), finished = side(GRIP_SLIDING, 1);
  ASSERT_GT(std::fabs(snow), 0.0f);
  EXPECT_NEAR(finished / snow, car_GripSliding(1, 0, 0.0f) / car_GripSliding(7, 0, 0.0f), 0.01f);
  EXPECT_EQ(side(GRIP_STICKING, 1), side(GRIP_STICKING, 0)) << "sticking wheels keep their surface";
}

TEST(CarWheel, SurfaceRoughnessBumps) {
  Rig r(0.7f);
  CAR_PHYSICS& p = r.p();
  WCOL_QUERY& q = p.wheels[0].probe;
  p.speedKmh = 0.0f;
  q.hitSurface = 1;  // smooth, no sink
  EXPECT_EQ(car_SurfaceRoughness(&p, 0), 0.0f);
  q.hitSurface = 3;  // smooth, sinks 4 cm
  EXPECT_FLOAT_EQ(car_SurfaceRoughness(&p, 0), 0.04f);
  // Bumpy surface 0: bump tops at the cell centres, none near the edges.
  q.hitSurface = 0;
  struct Case {
    float x, z, expected;
  } cases[] = {
      {0.1f, 0.1f, 0.02f},                      // both at a bump top
      {0.0f, 0.0f, 0.02f + 0.035f * 0.64f},     // both between bumps
      {-0.1f, 0.3f, 0.02f},                     // negative coordinates wrap into the cell
      {0.1f, 0.19f, 0.02f + 0.035f * 0.32f},
  };
  for (const Case& c : cases) {
    q.x = c.x;
    q.z = c.z;
    EXPECT_NEAR(car_SurfaceRoughness(&p, 0), c.expected, 1e-5f) << c.x << "," << c.z;
  }
  // Faster cars feel less of the bumps.
  q.x = q.z = 0.0f;
  p.speedKmh = 256.0f;
  EXPECT_NEAR(car_SurfaceRoughness(&p, 0), 0.02f + 0.5f * 0.035f * 0.64f, 1e-5f);
}

}  // namespace
