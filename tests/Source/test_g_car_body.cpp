// Rigid body: integration, body-point probing and the collision response.
#include "Source/g_car_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tools/drive/DriveRun.h"
#include "tests/support/CarRig.h"

namespace {

using Rig = test_FlatRig;

TEST(CarBody, FreeRotationFollowsTheAngularVelocity) {
  Rig r(20.0f);  // far above the ground: no forces at all
  PHY_BODY& b = r.b();
  b.angularMomentum[1] = b.inertia[1] * 1.0f;  // 1 rad/s about up
  b.angularVelocity[1] = 1.0f;
  for (int i = 0; i < 160; ++i) car_DynamicsStep(&r.car->sim, DRIVE_STEP);
  const GE_MATRIX* m = b.matrix;
  EXPECT_NEAR(m->forward[0], std::sin(1.0f), 2e-3f);
  EXPECT_NEAR(m->forward[2], std::cos(1.0f), 2e-3f);
  EXPECT_NEAR(m->up[1], 1.0f, 1e-5f);
  const float* q = b.orientation;
  EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
  EXPECT_EQ(b.flags & BODY_FLAG_CONTACT, 0u);
}

TEST(CarBody, ProbesEightPointsOnFourWheelsAndAllWhenAWheelIsUp) {
  Rig r(0.7f);
  drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
  PHY_BODY& b = r.b();
  b.flags = 0;
  for (WCOL_QUERY& q : b.pointProbes) q.dx = 99.0f;  // marks a point not cast
  EXPECT_EQ(car_ContactProbe(&r.car->sim), 4u);
  EXPECT_EQ(b.flags & BODY_FLAG_ALL_POINTS, 0u);
  for (int i = 0; i < CAR_BODY_POINTS; ++i) EXPECT_EQ(b.pointProbes[i].dx == 99.0f, i >= 8) << i;
  // Point 0 tracked on, points 8..11 start from its segment.
  b.pointProbes[0].segmentIndex = 12;
  b.pointProbes[9].segmentIndex = 0;
  r.car->physics.wheels[1].suspLength = 0.0f;  // wheel 1's ray no longer reaches down
  r.car->physics.wheels[0].suspLength = 0.05f;  // every probe uses wheel 0's travel
  b.flags = 0;
  EXPECT_LT(car_ContactProbe(&r.car->sim), 4u);
  EXPECT_NE(b.flags & BODY_FLAG_ALL_POINTS, 0u);
  for (int i = 8; i < CAR_BODY_POINTS; ++i) EXPECT_NE(b.pointProbes[i].dx, 99.0f) << i;
  EXPECT_EQ(b.pointProbes[9].segmentIndex, b.pointProbes[0].segmentIndex);
}

// A body touching the world with a given surface and depth, moving into it.
struct Contact {
  CAR_DATA data = test_RigCar(0);
  std::unique_ptr<DRIVE_CAR> car = std::make_unique<DRIVE_CAR>();
  Contact(uint32_t surface, float depth, const float normal[3], const float velocity[3]) {
    EXPECT_EQ(drive_CarSetup(car.get(), &data, nullptr, 0, 0), 1);
    PHY_BODY& b = car->physics.body;
    b.flags = BODY_FLAG_CONTACT | (surface >= 24 ? uint32_t{BODY_FLAG_WALL} : 0u) | BODY_FLAG_LOWER_POINTS;
    b.contactSurface = surface;
    b.contactDepth = -depth;
    b.contactTimer = 0.3f;  // no friction anchor
    for (int k = 0; k < 3; ++k) {
      b.contactNormal[k] = normal[k];
      b.velocity[k] = velocity[k];
      b.contactPoint[k] = 0.0f;
    }
    b.contactPoint[1] = -0.25f;
  }
  PHY_BODY& b() { return car->physics.body; }
  uint32_t respond() { return car_ContactResponse(&b(), &car->impact, DRIVE_STEP); }
};

TEST(CarBody, SinkDepthSoftensTheImpulseAndPushOutIsBounded) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const float down[3] = {0.0f, -5.0f, 0.0f};
  // Surface 3 sinks 0.04: at 0.02 half the impulse and no push-out.
  Contact half(3, 0.02f, up, down), full(3, 0.05f, up, down);
  EXPECT_EQ(half.respond(), 1u);
  EXPECT_EQ(full.respond(), 1u);
  const float dvHalf = half.b().velocity[1] + 5.0f, dvFull = full.b().velocity[1] + 5.0f;
  EXPECT_GT(dvFull, 0.0f);
  EXPECT_NEAR(dvHalf / dvFull, 0.5f, 1e-4f);
  EXPECT_EQ(half.b().matrix->position[1], 0.0f);
  EXPECT_NEAR(full.b().matrix->position[1], 0.01f, 1e-6f);
  // Surface 1 does not sink: a deep contact is pushed out by at most 0.5.
  Contact deep(1, 0.9f, up, down);
  deep.respond();
  EXPECT_FLOAT_EQ(deep.b().matrix->position[1], 0.5f);
}

TEST(CarBody, WallsNeverPushUpwardsAndRecordTheImpact) {
  const float slanted[3] = {0.0f, 0.6f, -0.8f};
  const float into[3] = {0.0f, 1.0f, 15.0f};
  Contact c(24, 0.05f, slanted, into);
  EXPECT_EQ(c.respond(), 1u);
  EXPECT_FLOAT_EQ(c.b().velocity[1], 1.0f) << "no upward part";
  EXPECT_LT(c.b().velocity[2], 15.0f);
  EXPECT_GT(c.car->impact.impactStrength, 0.0f);
  EXPECT_EQ(c.car->impact.impactKind, static_cast<uint32_t>(IMPACT_KIND_WALL));
  EXPECT_EQ(c.car->impact.impactSurface, 24u);
  // Consumed strengths are cleared at the next response.
  c.car->impact.consumed = IMPACT_CONSUMED_IMPACT;
  c.b().flags = 0;
  c.respond();
  EXPECT_EQ(c.car->impact.impactStrength, 0.0f);
  EXPECT_EQ(c.car->impact.consumed, 0u);
}

TEST(CarBody, ARisingBodyTouchingAWallGetsAtMost500Upwards) {
  // Ground contact on a slope while another point touches a wall (flag bit
  // 3): moving up at 0.5 m/s the upward impulse is scaled by 0.75 and capped.
  const float slope[3] = {0.0f, 0.6f, -0.8f};
  const float rising[3] = {0.0f, 0.5f, 15.0f};
  Contact wall(1, 0.05f, slope, rising), open(1, 0.05f, slope, rising);
  wall.b().flags |= BODY_FLAG_WALL;
  wall.respond();
  open.respond();
  const float mass = wall.b().mass;
  EXPECT_NEAR((wall.b().velocity[1] - 0.5f) * mass, 500.0f, 0.5f);
  EXPECT_GT((open.b().velocity[1] - 0.5f) * mass, 1000.0f) << "no cap without a wall";
  EXPECT_FLOAT_EQ(wall.b().velocity[2], open.b().velocity[2]);
}

TEST(CarBody, SplashDragsWithoutContact) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const float v[3] = {0.0f, 0.0f, 20.0f};
  Contact c(1, 0.0f, up, v);
  c.b().flags = BODY_FLAG_SPLASH_SURFACE;
  EXPECT_EQ(c.respond(), 0u);
  EXPECT_FLOAT_EQ(c.b().velocity[2], 20.0f - 0.001f * 20.0f * 20.0f);
  EXPECT_FLOAT_EQ(c.car->impact.scrapeStrength, 10.0f * 20.0f + 200.0f);
  EXPECT_EQ(c.car->impact.impactSurface, static_cast<uint32_t>(SURFACE_SPLASH));
  EXPECT_NE(c.b().flags & BODY_FLAG_SPLASH_IMPACT, 0u);
}

TEST(CarBody, YawRateIsLimitedAtSpeed) {
  Rig r(0.7f);
  drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
  CAR_PHYSICS& p = r.car->physics;
  PHY_BODY& b = p.body;
  b.velocity[2] = 30.0f;  // 108 km/h straight ahead: no body slip
  p.speedKmh = 108.0f;
  b.angularMomentum[1] = 10.0f * b.inertia[1];
  p.flags &= ~CAR_FLAG_HELD;
  car_DynamicsStep(&r.car->sim, DRIVE_STEP);
  EXPECT_LE(std::fabs(b.angularVelocity[1]), phy_Tweaks.TWMomLimStart * 1.0001f);
  EXPECT_GT(std::fabs(b.angularVelocity[1]), 1.0f);
}

}  // namespace
