// Wheel probe, suspension, loads and the wheel pass on the flat proving
// ground.
#include "Source/g_car_wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Source/g_car_body.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_tyre.h"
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
  // After the settle steps the springs nearly carry the weight (they carry
  // all of it once the car has come to rest, see the rigid body's tests).
  EXPECT_NEAR(sum, -g, 0.05f * std::fabs(g));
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

// The rig car level at the origin with chosen wheels on flat tarmac, each
// with a load, an extension and a ground normal, and no motion at all:
// nothing but what a row sets gives a force or a moment.
struct PassRig : Rig {
  PassRig() : Rig(0.7f) {
    CAR_PHYSICS& q = p();
    PHY_BODY& b = q.body;
    const float level[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(b.orientation, level, sizeof level);
    car_MatrixFromOrientation(&b);
    q.flags = 0;
    for (uint32_t w = 0; w < CAR_WHEELS; ++w) ground(w, 1, 0.5f);
  }
  void ground(uint32_t w, int32_t surface, float extension, float ny = 1.0f, float nz = 0.0f) {
    PHY_WHEEL& wh = p().wheels[w];
    p().flags |= CAR_FLAG_WHEEL0_GROUND << w;
    wh.probe.hitSurface = surface;
    wh.groundNormal[0] = 0.0f;
    wh.groundNormal[1] = ny;
    wh.groundNormal[2] = nz;
    wh.loadShare = wh.suspForce = wh.omega = wh.driveTorque = wh.brakeTorque = 0.0f;
    wh.slipTan = 0.0f;
    p().suspExtension[w] = extension;
  }
  void airborne(uint32_t w) {
    p().flags &= ~(CAR_FLAG_WHEEL0_GROUND << w);
    p().suspExtension[w] = 1.0f;
  }
  // Straight ahead at v m/s and sideways at lat m/s, every wheel rolling
  // freely with the load and the relaxed slip tangent that keeps itself.
  void moving(float v, float lat, float load) {
    CAR_PHYSICS& q = p();
    const float vel[3] = {lat, 0.0f, v};
    std::memcpy(q.body.velocity, vel, sizeof vel);
    std::memcpy(q.body.localVelocity, vel, sizeof vel);
    q.speedKmh = v * 3.6f;
    for (PHY_WHEEL& wh : q.wheels) {
      wh.loadShare = -load;
      wh.omega = v / q.wheelRadius;
      wh.slipTan = -lat / v;
    }
  }
  void pass(float beta, float F[3], float T[3]) {
    for (int k = 0; k < 3; ++k) F[k] = T[k] = p().body.heightMoment[k] = 0.0f;
    car_WheelPass(&car->sim, 0x1111, beta, DRIVE_STEP, F, T);
  }
};

TEST(CarWheel, AntiRollMomentsByAxle) {
  // Rig: travel 0.3, track 1.5 m, anti-roll 4000 front and 3000 rear:
  // T.z = (e0 - e1) 0.3 x 2 (ny0 + ny1) / 1.5 x 4000 + (e3 - e2) 0.3 x 2
  // (ny2 + ny3) / 1.5 x 3000.
  struct Row {
    float e[4];
    int airborne;  // wheel, or -1
    float ny0;
    float rollMoment;
  } rows[] = {
      {{0.6f, 0.4f, 0.5f, 0.5f}, -1, 1.0f, 640.0f},
      {{0.5f, 0.5f, 0.4f, 0.7f}, -1, 1.0f, 720.0f},
      {{0.4f, 0.6f, 0.7f, 0.4f}, -1, 1.0f, -640.0f - 720.0f},
      {{0.6f, 1.0f, 0.5f, 0.5f}, 1, 1.0f, -640.0f},  // no ground normal under wheel 1
      {{0.6f, 0.4f, 0.5f, 0.5f}, -1, 0.8f, 576.0f},
  };
  for (const Row& r : rows) {
    PassRig rig;
    for (uint32_t w = 0; w < CAR_WHEELS; ++w)
      rig.ground(w, 1, r.e[w], w == 0 ? r.ny0 : 1.0f, w == 0 ? std::sqrt(1 - r.ny0 * r.ny0) : 0);
    if (r.airborne >= 0) rig.airborne(static_cast<uint32_t>(r.airborne));
    float F[3], T[3];
    rig.pass(0.0f, F, T);
    EXPECT_NEAR(T[2], r.rollMoment, 0.01f) << r.e[0] << " " << r.e[1] << " " << r.e[3] << " "
                                           << r.e[2];
  }
}

TEST(CarWheel, LoadsOnThreeWheelsAndOnOne) {
  // Weight 12000 N along the up axis, front load factor 1.2, height moments
  // (1000, 0, 2000): X = 60.145, Z = 160.012; A = 1.2 G / 4 = -3600,
  // B = 0.8 G / 4 = -2400 without a body contact.
  struct Row {
    uint32_t ground;  // wheel bits
    float contactY;   // body contact normal y, 0 = none
    float loads[4];   // 7 = left as it was
    float share;
  } rows[] = {
      {0xB, 0.0f, {-3500.133f, -3319.698f, 7.0f, -2780.169f}, 0.0f},  // no wheel 2
      {0x7, 0.0f, {-3560.278f, -3379.843f, -2659.879f, 7.0f}, 0.0f},  // no wheel 3
      {0xD, 0.0f, {-3340.121f, 7.0f, -2439.722f, -2620.157f}, 0.0f},  // no wheel 1
      {0xE, 0.0f, {7.0f, -3219.831f, -2499.867f, -2680.302f}, 0.0f},  // no wheel 0
      {0xB, 0.5f, {-3100.133f, -2919.698f, 7.0f, -2513.502f}, 0.5f / 4.5f},
      // One wheel: its mount's share of the up axis, k = 1 / (c + 1).
      {0x1, 0.0f, {-2651.308f, 7.0f, 7.0f, 7.0f}, 0.0f},
      {0x1, 0.5f, {-1767.539f, 7.0f, 7.0f, 7.0f}, 0.5f / 1.5f},
      {0x4, 0.0f, {7.0f, 7.0f, -2803.412f, 7.0f}, 0.0f},
  };
  for (const Row& r : rows) {
    PassRig rig;
    CAR_PHYSICS& p = rig.p();
    PHY_BODY& b = p.body;
    p.frontLoadFactor = 1.2f;
    const float weight[3] = {0.0f, -12000.0f, 0.0f}, moment[3] = {1000.0f, 0.0f, 2000.0f};
    std::memcpy(b.externalForce, weight, sizeof weight);
    std::memcpy(b.heightMoment, moment, sizeof moment);
    b.flags = r.contactY != 0.0f ? uint32_t{BODY_FLAG_CONTACT} : 0u;
    b.contactNormal[1] = r.contactY;
    p.flags = static_cast<uint32_t>(r.ground) * CAR_FLAG_WHEEL0_GROUND;
    uint32_t n = 0;
    for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
      p.wheels[w].loadShare = 7.0f;
      if (r.ground >> w & 1) ++n;
    }
    car_WheelLoads(n, &p);
    for (uint32_t w = 0; w < CAR_WHEELS; ++w)
      EXPECT_NEAR(p.wheels[w].loadShare, r.loads[w], 0.01f) << std::hex << r.ground << " " << w;
    EXPECT_NEAR(b.contactShare, r.share, 1e-6f) << std::hex << r.ground;
  }
}

TEST(CarWheel, LateralForceFadesBelowSixteenthMetrePerSecond) {
  // At 2 m/s the slip tangent is -v_lat / 2; the lateral force of each
  // wheel is the tyre model's times 16 |v_lat| below 0.0625 m/s.
  struct Row {
    float lat, fade;
  } rows[] = {{0.01f, 0.16f}, {0.03f, 0.48f}, {0.0625f, 1.0f}};
  for (const Row& r : rows) {
    PassRig rig;
    rig.moving(2.0f, r.lat, 3000.0f);
    float F[3], T[3];
    rig.pass(0.0f, F, T);
    const float mu = car_GripStatic(1, rig.p().tyreType, 0.0f);
    TYRE_RESULT tyre{};
    car_TyreForce(0.0f, -r.lat / 2.0f, 3000.0f, mu * 3000.0f, &tyre);
    ASSERT_LT(tyre.latForce, -1.0f);
    EXPECT_NEAR(F[0], 4.0f * r.fade * tyre.latForce, 1e-3f * std::fabs(tyre.latForce)) << r.lat;
  }
}

TEST(CarWheel, SpareFrictionPushesAgainstTheSlideByBodySlip) {
  // Sliding sideways at 0.5 m/s at 108 km/h: each wheel adds
  // min(|beta| + 0.25, 1) x min(L - |Fy|, 10000) against the slide.
  const auto side = [](float load, float beta) {
    PassRig rig;
    rig.moving(30.0f, 0.5f, load);
    float F[3], T[3];
    rig.pass(beta, F, T);
    return F[0];
  };
  for (float beta : {0.5f, -0.5f, 1.0f, 2.0f}) {
    const float share = std::fmin(std::fabs(beta) + 0.25f, 1.0f) - 0.25f;
    // 30000 N: the spare friction far above the cap.
    EXPECT_NEAR(side(30000.0f, beta) - side(30000.0f, 0.0f), -4.0f * share * 10000.0f, 0.5f)
        << beta;
  }
  // 2000 N: the spare friction itself.
  PassRig rig;
  const float mu = car_GripStatic(1, rig.p().tyreType, 0.0f);
  TYRE_RESULT tyre{};
  car_TyreForce(0.0f, -0.5f / 30.0f, 2000.0f, mu * 2000.0f, &tyre);
  const float spare = mu * 2000.0f - std::fabs(tyre.latForce);
  ASSERT_LT(spare, 10000.0f);
  EXPECT_NEAR(side(2000.0f, 0.5f) - side(2000.0f, 0.0f), -4.0f * 0.5f * spare, 0.05f);
  // Slower than 0.0625 m/s sideways: none.
  PassRig slow, slowSlip;
  slow.moving(30.0f, 0.06f, 30000.0f);
  slowSlip.moving(30.0f, 0.06f, 30000.0f);
  float F0[3], F1[3], T[3];
  slow.pass(0.0f, F0, T);
  slowSlip.pass(0.5f, F1, T);
  EXPECT_EQ(F1[0], F0[0]);
}

TEST(CarWheel, TarmacClampsTheFrontWheelsLongitudinalMoment) {
  // Ground tilted back (normal (0, 0.6, -0.8)), no load: each wheel's force
  // is its spring force along the normal. The height moment z takes
  // -r.y x F.z with r.y = -0.34 - 0.3 x 0.5 = -0.49; a front wheel's F.z
  // counts as -8000 at most once a wheel so far stands on tarmac.
  struct Row {
    int32_t surface[4];  // -1 off the ground
    float spring;
    float moment;
  } rows[] = {
      {{1, -1, -1, -1}, 20000.0f, -3920.0f},
      {{2, -1, -1, -1}, 20000.0f, -7840.0f},
      {{2, 1, -1, -1}, 20000.0f, -7840.0f - 3920.0f},
      {{1, 2, -1, -1}, 20000.0f, -3920.0f - 3920.0f},
      {{-1, -1, 1, -1}, 20000.0f, -7840.0f},  // rear wheels are never clamped
      {{1, -1, 1, -1}, 20000.0f, -3920.0f - 7840.0f},
      {{1, -1, -1, -1}, 8750.0f, -0.49f * 7000.0f},  // above -8000: as it is
  };
  for (const Row& r : rows) {
    PassRig rig;
    for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
      if (r.surface[w] < 0) {
        rig.airborne(w);
        continue;
      }
      rig.ground(w, r.surface[w], 0.5f, 0.6f, -0.8f);
      rig.p().wheels[w].suspForce = r.spring;
    }
    float F[3], T[3];
    rig.pass(0.0f, F, T);
    EXPECT_NEAR(rig.b().heightMoment[2], r.moment, 0.05f)
        << r.surface[0] << " " << r.surface[1] << " " << r.surface[2] << " " << r.spring;
  }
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

// Far along the road and on the edges of the cells the place in the cell is
// exactly the remainder of the coordinate: bit for bit what the bump of
// std::fmod's remainder gives, also a few steps either side of a whole
// number of cells, where a rounded quotient is one off.
TEST(CarWheel, BumpCellsAreExactRemaindersFarAlongTheRoad) {
  Rig r(0.7f);
  CAR_PHYSICS& p = r.p();
  WCOL_QUERY& q = p.wheels[0].probe;
  p.speedKmh = 0.0f;
  q.hitSurface = 0;  // bumpy: 0.2 m cells, amplitude 0.035, sinks 2 cm
  auto bump = [](float u) {
    return (u > 0.025f && u < 0.175f) ? std::cos(16.0f * (u - 0.1f)) - 0.36f : 0.0f;
  };
  for (const float base : {0.2f, 0.025f, 0.175f, 3.0f, 123.4f, 999.8f, 4096.0f, 65000.2f}) {
    for (int cells = 0; cells < 40; ++cells) {
      float x = base + 0.2f * static_cast<float>(cells);
      for (int step = 0; step < 4; ++step, x = std::nextafter(x, 0.0f)) {
        q.x = x;
        q.z = 0.1f;
        const float expected =
            0.02f + 0.035f * (0.64f - 0.5f * (bump(std::fmod(x, 0.2f)) + bump(0.1f)));
        ASSERT_EQ(car_SurfaceRoughness(&p, 0), expected) << x;
      }
    }
  }
}

TEST(CarWheel, WaterUnderTheBodyMakesCoarseBumpsOnSmoothGround) {
  // A body point in surface 35 this step: on a smooth surface, 0.8 m cells
  // of cos(4 (u - 0.4)) - 0.36 between 0.1 and 0.7, amplitude 0.1; a bumpy
  // surface keeps its own bumps.
  Rig r(0.7f);
  CAR_PHYSICS& p = r.p();
  WCOL_QUERY& q = p.wheels[0].probe;
  p.body.flags = BODY_FLAG_SPLASH_SURFACE;
  const float b02 = std::cos(0.8f) - 0.36f;  // u = 0.2 (and 0.6)
  struct Case {
    int32_t surface;
    float kmh, x, z, expected;
  } cases[] = {
      {1, 0.0f, 0.4f, 0.4f, 0.0f},                        // both at a bump top
      {1, 0.0f, 0.0f, 0.0f, 0.1f * 0.64f},                // both between bumps
      {1, 0.0f, 0.4f, 0.05f, 0.1f * 0.32f},
      {1, 0.0f, 0.2f, 1.4f, 0.1f * (0.64f - b02)},        // u 0.2 and 0.6
      {1, 0.0f, -0.4f, 1.2f, 0.0f},                       // negative x wraps to 0.4
      {1, 256.0f, 0.0f, 0.0f, 0.05f * 0.64f},
      {3, 0.0f, 0.0f, 0.0f, 0.04f + 0.1f * 0.64f},        // on top of the sink depth
      {0, 0.0f, 0.1f, 0.1f, 0.02f},                       // bumpy: the fine bumps
  };
  for (const Case& c : cases) {
    q.hitSurface = c.surface;
    p.speedKmh = c.kmh;
    q.x = c.x;
    q.z = c.z;
    EXPECT_NEAR(car_SurfaceRoughness(&p, 0), c.expected, 1e-5f)
        << c.surface << " " << c.kmh << " " << c.x << "," << c.z;
  }
}

}  // namespace
