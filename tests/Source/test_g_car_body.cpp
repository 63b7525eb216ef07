// Rigid body: integration, body-point probing and the collision response.
#include "Source/g_car_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Source/g_car_step.h"
#include "Source/g_car_vec.h"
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

// A car at rest sits on its springs: they carry its weight and its ride
// height is the same however it came to rest (dropped from any height, or
// braked to a stop), while it neither creeps nor turns.
TEST(CarBody, ACarAtRestSitsOnItsSprings) {
  struct Rest {
    float height;     // body y on the flat ground
    float carried;    // spring forces / weight along the up axis
    float creep;      // horizontal travel over the last second
  };
  const auto settle = [](Rig& r, Rest* out) {
    CAR_PHYSICS& p = r.car->physics;
    PHY_BODY& b = p.body;
    p.controls = CAR_CONTROLS{};
    for (int i = 0; i < 160 * 3; ++i) drive_Step(r.car.get(), CAR_MODE_RACE);
    const float x = b.matrix->position[0], z = b.matrix->position[2];
    for (int i = 0; i < 160; ++i) drive_Step(r.car.get(), CAR_MODE_RACE);
    float springs = 0.0f;
    for (const PHY_WHEEL& w : p.wheels) springs += w.suspForce;
    out->height = b.matrix->position[1];
    out->carried = springs / -car_Dot3(b.matrix->up, b.externalForce);
    out->creep = std::hypot(b.matrix->position[0] - x, b.matrix->position[2] - z);
    EXPECT_EQ(b.angularMomentum[1], 0.0f);
  };
  Rest low{}, high{}, stopped{};
  {
    Rig r(0.7f);  // wheels just touching
    drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
    settle(r, &low);
  }
  {
    Rig r(1.3f);  // a drop of 0.6 m
    drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
    settle(r, &high);
  }
  {
    Rig r(0.7f);
    drive_Run(r.car.get(), DRIVE_SCRIPT{}, nullptr);
    CAR_PHYSICS& p = r.car->physics;
    p.controls.throttle = 0.6f;
    for (int i = 0; i < 160 * 4; ++i) drive_Step(r.car.get(), CAR_MODE_RACE);
    ASSERT_GT(p.speedKmh, 20.0f);
    p.controls = CAR_CONTROLS{};
    for (int i = 0; i < 160 * 8 && p.body.localVelocity[2] > 0.05f; ++i) {
      p.controls.brake = 1.0f;
      drive_Step(r.car.get(), CAR_MODE_RACE);
    }
    settle(r, &stopped);
  }
  for (const Rest* c : {&low, &high, &stopped}) {
    EXPECT_NEAR(c->carried, 1.0f, 0.01f) << "height " << c->height;
    EXPECT_EQ(c->creep, 0.0f) << "height " << c->height;
  }
  EXPECT_NEAR(high.height, low.height, 0.001f);
  EXPECT_NEAR(stopped.height, low.height, 0.001f);
}

// Anchored friction: a ground contact 0.5 m below the body origin on
// surface 1 (impact friction 0.9), just touching, with the anchor 1 cm to
// +x in the last matrix; the body slides at -0.2 m/s along x, so the
// anchor pulls it back along +x: w = (0.01 / t + 0.2, 0, 0), unit (1, 0, 0).
// N_e = 12000 x 0.8 x share; on a slope across the car R adds
// (1 - |n.y|) 26.64065 q^2 mass (q = 0.6), scaled by |speed| / 16 below
// 16 m/s forward.
// G = (R + N_e) x -(n . u) with u = (0, -1, 0); J = G x 0.9 x t along +x;
// the scrape strength is G / 32.
TEST(CarBody, AnchoredFrictionPullsTheContactBackToItsAnchor) {
  struct Row {
    const char* what;
    float ny;          // contact normal (-sqrt(1 - ny^2), ny, 0)
    float prevNy;      // the anchor's normal (same form)
    float timer;       // contactTimer after this step's increment
    float share;       // contactShare
    float forward;     // forward speed, m/s
    float impulse;     // J.x
    float scrape;      // scrapeStrength afterwards (0: none recorded)
  } rows[] = {
      {"level", 1.0f, 1.0f, 0.1f, 0.5f, 0.0f, 540.0f, 187.5f - 100.0f},
      {"younger anchor", 1.0f, 1.0f, 0.05f, 0.5f, 0.0f, 270.0f, 187.5f - 100.0f},
      {"lighter share", 1.0f, 1.0f, 0.1f, 0.25f, 0.0f, 270.0f, 0.0f},
      {"slope across, slow", 0.8f, 0.8f, 0.1f, 0.5f, 0.0f, 345.6f, 120.0f - 100.0f},
      {"slope across, 8 m/s", 0.8f, 0.8f, 0.1f, 0.5f, 8.0f, 428.4631f, 148.7719f - 100.0f},
      {"slope across, fast", 0.8f, 0.8f, 0.1f, 0.5f, 20.0f, 511.326f, 177.5438f - 100.0f},
      {"normal turned away", 1.0f, 0.7f, 0.1f, 0.5f, 0.0f, 0.0f, 0.0f},
      {"anchor too old", 1.0f, 1.0f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f},
  };
  for (const Row& r : rows) {
    const float nx = -std::sqrt(1.0f - r.ny * r.ny), pnx = -std::sqrt(1.0f - r.prevNy * r.prevNy);
    const float normal[3] = {nx, r.ny, 0.0f};
    const float slide[3] = {-0.2f, 0.0f, 0.0f};
    Contact c(1, 0.0f, normal, slide);
    PHY_BODY& b = c.b();
    b.contactPoint[1] = -0.5f;
    std::memcpy(b.prevContactPoint, b.contactPoint, sizeof b.contactPoint);
    b.prevContactNormal[0] = pnx;
    b.prevContactNormal[1] = r.prevNy;
    b.prevContactNormal[2] = 0.0f;
    b.contactTimer = r.timer - DRIVE_STEP;
    b.contactShare = r.share;
    b.localVelocity[2] = r.forward;
    const float weight[3] = {0.0f, -12000.0f, 0.0f};
    std::memcpy(b.externalForce, weight, sizeof weight);
    std::memcpy(b.prevMatrix, b.matrix, sizeof b.prevMatrix);
    b.prevMatrix[9] += 0.01f;
    c.respond();
    EXPECT_NEAR((b.velocity[0] + 0.2f) * b.mass, r.impulse, 0.05f) << r.what;
    EXPECT_NEAR(b.angularMomentum[2], 0.5f * r.impulse, 0.05f) << r.what;
    EXPECT_NEAR(c.car->impact.scrapeStrength, r.scrape, 0.01f) << r.what;
    // The anchor is renewed when it is used or too old.
    const bool kept = r.timer < 0.2f && r.impulse == 0.0f;
    EXPECT_NEAR(b.contactTimer, kept ? r.timer : 0.0f, 1e-6f) << r.what;
  }
}

// The yaw torque of the tyres is limited to (2.75 - f - |beta|) TWMaxMom I_y:
// a car yawing at 3 rad/s at speed, from no yaw momentum, gains exactly the
// limit times the step. The body turns by 3 dt before its slip angle is
// taken, which adds that much to beta.
TEST(CarBody, YawTorqueIsLimitedBySpeedAndBodySlip) {
  struct Row {
    float kmh, beta, limit;  // limit in TWMaxMom I_y
  } rows[] = {{108.0f, 0.0f, 1.75f}, {50.0f, 0.0f, 2.25f}, {108.0f, 0.3f, 1.45f}};
  for (const Row& r : rows) {
    Rig rig(0.7f);
    drive_Run(rig.car.get(), DRIVE_SCRIPT{}, nullptr);
    CAR_PHYSICS& p = rig.car->physics;
    PHY_BODY& b = p.body;
    const float level[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(b.orientation, level, sizeof level);
    car_MatrixFromOrientation(&b);
    p.flags &= ~CAR_FLAG_HELD;
    p.speedKmh = r.kmh;
    const float v = r.kmh / 3.6f;
    b.velocity[0] = -std::tan(r.beta) * v;
    b.velocity[1] = 0.0f;
    b.velocity[2] = v;
    b.angularVelocity[0] = b.angularVelocity[2] = 0.0f;
    b.angularVelocity[1] = 3.0f;
    b.angularMomentum[0] = b.angularMomentum[1] = b.angularMomentum[2] = 0.0f;
    for (PHY_WHEEL& w : p.wheels) w.omega = v / p.wheelRadius;
    car_DynamicsStep(&rig.car->sim, DRIVE_STEP);
    const float limit = r.limit - 3.0f * DRIVE_STEP;
    const float expected = limit * phy_TweaksScaled.TWMaxMom * DRIVE_STEP;
    EXPECT_NEAR(std::fabs(b.angularMomentum[1]), expected, 1e-3f * expected)
        << r.kmh << " km/h, beta " << r.beta;
  }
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
