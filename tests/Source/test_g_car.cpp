/*
 * Checks how a catalogue record and the player's choices become a car's physics state. TestCar
 * builds the record, Rig supplies the physics block and its display matrices, and car_Init joins
 * them; car_StateReset and car_SetupApply then work on a car that car_Init has already filled. The
 * physics keeps pointers to the matrices and the choice bytes, so these must outlive it. The tweak
 * tables are global and are rewritten by each car_Init, so they reflect the last car set up. The
 * remaining tests cover refused input and run every demo car through all its colours and tyre
 * types.
 */
#include "Source/g_car.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "PC/Source/Main/main_Databases.h"
#include "tests/support/LogCapture.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

// A plain four-gear car without boost.
CAR_DATA TestCar() {
  CAR_DATA cd;
  // Whatever is not set below is zero, including driveFactor, which means no boost until a test
  // sets it.
  std::memset(&cd, 0, sizeof cd);
  cd.gearCount = 4;
  cd.driveLayout = 1;
  cd.driveValue = 0.5f;
  cd.colourCount = 2;
  for (int c = 0; c < 4; ++c)
    for (int t = 0; t < 5; ++t) cd.tyreModel[c][t] = 250;
  // This entry gives the smaller wheel radius of 0.306 for colour 1 with tyre 2, against 0.34
  // elsewhere. The 50 on the next line still gives 0.34.
  cd.tyreModel[1][2] = 150;
  cd.tyreModel[0][3] = 50;
  cd.mass = 1200.0f;
  cd.power = 250.0f;
  cd.engineValue = 6500.0f;
  const float ratios[5] = {-3.5f, 3.2f, 2.1f, 1.5f, 1.1f};
  for (int i = 0; i < 5; ++i) cd.gearRatio[i] = ratios[i];
  cd.gearRatio[5] = 99.0f;  // past the gear count: never read
  cd.transmissionDivisor = 4.0f;
  cd.axleValue[0] = 0.18f;
  cd.axleValue[1] = 0.2f;
  const float mounts[4][3] = {{-0.75f, 0.1f, 1.3f}, {0.75f, 0.1f, 1.3f}, {0.75f, 0.1f, -1.2f},
                              {-0.75f, 0.1f, -1.2f}};
  // Wheels 0 and 1 are the front pair and 2 and 3 the rear pair, with 1.3 + 1.2 = 2.5 between the
  // axles.
  std::memcpy(cd.wheelPoint, mounts, sizeof mounts);
  cd.inertiaFactor[0] = 0.5f;
  cd.inertiaFactor[1] = 0.6f;
  cd.inertiaFactor[2] = 0.2f;
  // The point (3, 4, 0) lies 5 from the origin, which makes the expected bounding radius easy to
  // check.
  cd.bodyPoint[3][0] = 3.0f;
  cd.bodyPoint[3][1] = 4.0f;
  cd.ratioNumerator = 3.0f;
  cd.ratioDenominator = 2.0f;
  cd.setupScaled[0] = 40000.0f;  // springs front, rear
  cd.setupScaled[1] = 30000.0f;
  cd.setupScaled[2] = 3000.0f;   // dampers front, rear
  cd.setupScaled[3] = 2000.0f;
  cd.copied4B4[0] = 8000.0f;
  cd.copied4B4[1] = 5000.0f;
  return cd;
}

struct Rig {
  GE_MATRIX matrix[5];
  GE_MATRIX* matrices[5];
  std::unique_ptr<CAR_PHYSICS> physics{new CAR_PHYSICS()};
  Rig() {
    for (int i = 0; i < 5; ++i) {
      // A pattern that is no valid start value, so a matrix that was never written cannot pass for
      // an identity.
      std::memset(&matrix[i], 0x55, sizeof matrix[i]);
      matrices[i] = &matrix[i];
    }
  }
};

}  // namespace

TEST(CarInit, SetupChoicesBoostAndWheels) {
  struct Case {
    const uint8_t* choice;
    float boost;
    uint32_t colour, tyre;
    float gearing, front, rear, torque, revs, radius;
  };
  // The bytes pick gearing, front and rear in that order. Gearing falls from 1.1 at 0 to 0.95 at
  // 2, while the spring and damper factors rise from 0.9 to 1.1. Without choices the factors are
  // 1.025, 1.0 and 1.0.
  static const uint8_t choice020[3] = {0, 2, 0};
  static const uint8_t wild[3] = {3, 255, 7};
  const Case cases[] = {
      {nullptr, 0.0f, 0, 0, 1.025f, 1.0f, 1.0f, 3.84f, 6500.0f, 0.34f},
      {choice020, 0.0f, 0, 0, 1.1f, 1.1f, 0.9f, 3.84f, 6500.0f, 0.34f},
      {nullptr, 0.7f, 1, 2, 1.025f, 1.0f, 1.0f, 1.92f, 6750.0f, 0.306f},
      {nullptr, 0.0f, 0, 3, 1.025f, 1.0f, 1.0f, 3.84f, 6500.0f, 0.34f},
      {wild, 0.0f, 0, 0, 0.95f, 1.1f, 1.1f, 3.84f, 6500.0f, 0.34f},  // clamped to 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boost + c.tyre * 10 + c.gearing);
    CAR_DATA cd = TestCar();
    cd.driveFactor = c.boost;
    Rig rig;
    CAR_PHYSICS* p = rig.physics.get();
    ASSERT_EQ(car_Init(p, &cd, rig.matrices, c.tyre, c.colour, c.choice), 1);
    // Index 0 is reverse and keeps its negative ratio; the forward gears are 1 to 4.
    for (int i = 0; i <= 4; ++i) EXPECT_FLOAT_EQ(p->gearRatio[i], c.gearing * cd.gearRatio[i]);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(p->gearRatio[i], 0.0f);
    EXPECT_FLOAT_EQ(p->springRate[0], c.front * 40000.0f);
    EXPECT_FLOAT_EQ(p->springRate[1], c.front * 40000.0f);
    EXPECT_FLOAT_EQ(p->springRate[3], c.rear * 30000.0f);
    EXPECT_FLOAT_EQ(p->damperRate[0], c.front * 3000.0f);
    EXPECT_FLOAT_EQ(p->damperRate[2], c.rear * 2000.0f);
    // Without boost 3.84 * 250 = 960. The boosted car gets half of that, 480, but shifts at 6750
    // revs instead of 6500.
    EXPECT_FLOAT_EQ(p->torqueScale, c.torque * 250.0f);
    EXPECT_FLOAT_EQ(p->wheelRadius, c.radius);
    EXPECT_FLOAT_EQ(p->wheelCircumference, c.radius * 6.2831855f);
    // The speed at which each forward gear reaches the shift revs.
    for (uint32_t g = 1; g <= 4; ++g) {
      // Turns the speed back into engine revs: km/h to m/s, to wheel turns per second, to turns
      // per minute, then through the axle and gear ratios. The shift speeds start at gear 1, hence
      // the index g - 1.
      float kmh = p->shiftSpeed[g - 1];
      float rpm = kmh / 3.6f / p->wheelCircumference * 60.0f * p->axleRatio * p->gearRatio[g];
      EXPECT_NEAR(rpm, c.revs, 0.5f) << g;
    }
    for (int i = 4; i < 7; ++i) EXPECT_EQ(p->shiftSpeed[i], 0.0f);
    // The mount is lowered by the wheel radius: 0.1 - 0.34 = -0.24 for the larger wheel.
    EXPECT_FLOAT_EQ(p->wheels[0].mount[1], 0.1f - c.radius);
    EXPECT_FLOAT_EQ(p->wheels[2].suspLength, 0.2f);
    // Twice the rear axle's distance over the wheelbase, 2.4 / 2.5 = 0.96; a car with its origin
    // midway between the axles would give 1.
    EXPECT_FLOAT_EQ(p->frontLoadFactor, 2.0f * 1.2f / 2.5f);
    EXPECT_FLOAT_EQ(p->catalogueRatio, -1.5f);
    // Inertia is factor times mass: 0.6 * 1200 = 720.
    EXPECT_FLOAT_EQ(p->body.inertia[1], 720.0f);
    EXPECT_FLOAT_EQ(p->body.invMass, 1.0f / 1200.0f);
    EXPECT_FLOAT_EQ(p->body.boundingRadius, 5.0f);
    EXPECT_EQ(p->brakeTorqueMax[0], 3000.0f);
    EXPECT_EQ(p->brakeTorqueMax[3], 4000.0f);
    // Matrix 0 belongs to the body, so wheel i uses matrix i + 1.
    EXPECT_EQ(p->wheels[2].matrix, &rig.matrix[3]);
  }
}

TEST(CarInit, TweaksFromTheLastCarAndStateReset) {
  CAR_DATA a = TestCar(), b = TestCar();
  b.inertiaFactor[1] = 0.9f;
  Rig ra, rb;
  ASSERT_EQ(car_Init(ra.physics.get(), &a, ra.matrices, 0, 0, nullptr), 1);
  ASSERT_EQ(car_Init(rb.physics.get(), &b, rb.matrices, 0, 0, nullptr), 1);
  // From car b, the last one set up: 0.9 * 1200 = 1080. Car a would have given 720, so the scaled
  // tweaks below cannot have come from it.
  const float iy = 0.9f * 1200.0f;
  EXPECT_FLOAT_EQ(phy_TweaksScaled.TWMaxMom, 5.7039f * iy);
  EXPECT_FLOAT_EQ(phy_TweaksScaled.TWStaSteer, 2.2428f * iy);
  EXPECT_FLOAT_EQ(phy_TweaksScaled.TWMomLimScale, 1.5147f * iy);
  EXPECT_FLOAT_EQ(phy_Tweaks.WheelInertia, 0.050027f);
  EXPECT_FLOAT_EQ(phy_Tweaks.LongNegK, 0.176533f);
  EXPECT_FLOAT_EQ(ra.physics->AirKZZ, 2.0f);
  EXPECT_FLOAT_EQ(rb.physics->AirKZY, 0.5f);

  CAR_PHYSICS* p = ra.physics.get();
  // Spoils a sample of the moving state, so that the checks after the reset cannot pass on values
  // left by car_Init.
  p->gear = 3;
  p->rpm = 7000.0f;
  p->boost = 50.0f;
  p->flags = 0xFFFF;
  p->wheels[1].omega = 40.0f;
  p->body.velocity[2] = 30.0f;
  p->body.orientation[0] = 0.0f;
  ra.matrix[0].position[0] = 100.0f;
  ra.matrix[0].right[1] = 0.5f;
  car_StateReset(p);
  EXPECT_EQ(p->gear, 1u);
  EXPECT_EQ(p->rpm, 1000.0f);
  // Boost restarts at 0.1 and the revs at 1000, not at zero.
  EXPECT_FLOAT_EQ(p->boost, 0.1f);
  EXPECT_EQ(p->flags, 0u);
  EXPECT_EQ(p->gripStates, 0x1111u);
  EXPECT_EQ(p->suspExtension[2], 1.0f);
  EXPECT_EQ(p->wheels[1].omega, 0.0f);
  EXPECT_EQ(p->body.velocity[2], 0.0f);
  EXPECT_EQ(p->body.orientation[0], 1.0f);
  GE_MATRIX identity;
  ge_MatrixIdentity(&identity);
  // Compared byte for byte, so the position and the off-diagonal terms spoiled above must be
  // restored too.
  EXPECT_EQ(std::memcmp(&ra.matrix[0], &identity, sizeof identity), 0);
}

TEST(CarInit, RefusesBadCatalogueAndArguments) {
  struct Case {
    const char* name;
    std::function<void(CAR_DATA*)> spoil;
    uint32_t tyre, colour;
    bool noMatrix;
    const char* message;
  };
  const Case cases[] = {
      {"no gears", [](CAR_DATA* c) { c->gearCount = 0; }, 0, 0, false, "gear count"},
      {"eight gears", [](CAR_DATA* c) { c->gearCount = 8; }, 0, 0, false, "gear count"},
      {"negative gears", [](CAR_DATA* c) { c->gearCount = -3; }, 0, 0, false, "gear count"},
      {"colour = count", [](CAR_DATA*) {}, 0, 2, false, "colour"},
      {"colour past four", [](CAR_DATA* c) { c->colourCount = 200; }, 0, 4, false, "colour"},
      {"tyre type 5", [](CAR_DATA*) {}, 5, 0, false, "tyre type"},
      {"no mass", [](CAR_DATA* c) { c->mass = 0.0f; }, 0, 0, false, "no mass"},
      {"no inertia", [](CAR_DATA* c) { c->inertiaFactor[2] = 0.0f; }, 0, 0, false, "inertia"},
      {"no display matrix", [](CAR_DATA*) {}, 0, 0, true, "phy_Init failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAR_DATA cd = TestCar();
    // Each case breaks one thing in a good record. Raising the colour count to 200 lets colour 4
    // pass the count check, so only the limit of four colours can refuse it.
    c.spoil(&cd);
    Rig rig;
    if (c.noMatrix) rig.matrices[0] = nullptr;
    LogCapture log;
    EXPECT_EQ(car_Init(rig.physics.get(), &cd, rig.matrices, c.tyre, c.colour, nullptr), 0);
    // Exactly one message: setup stops at the first failed check.
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_TRUE(log.contains("Error!!"));
    EXPECT_TRUE(log.contains(c.message)) << log.all()[0];
  }
}

TEST(CarSetup, ReappliedFromTheChoiceBytes) {
  CAR_DATA cd = TestCar();
  Rig rig;
  // Not const, because the physics keeps the pointer: changing these bytes and calling
  // car_SetupApply is all that a new setup takes.
  uint8_t choice[3] = {1, 1, 1};
  CAR_PHYSICS* p = rig.physics.get();
  ASSERT_EQ(car_Init(p, &cd, rig.matrices, 0, 0, choice), 1);
  choice[0] = 0;
  choice[2] = 9;  // clamped
  // Cleared to prove that the brake torque is worked out again.
  p->brakeTorqueMax[0] = 0.0f;
  car_SetupApply(p);
  // Computed from the catalogue ratio and not from the current one, so applying a setup repeatedly
  // does not compound: 1.1 * 3.2 = 3.52.
  EXPECT_FLOAT_EQ(p->gearRatio[1], 1.1f * 3.2f);
  EXPECT_FLOAT_EQ(p->springRate[2], 1.1f * 30000.0f);
  EXPECT_FLOAT_EQ(p->springRate[0], 40000.0f);
  EXPECT_EQ(p->brakeTorqueMax[0], 3000.0f);
}

TEST(CarInit, EveryDemoCarSetsUpInEveryVariantAndTyre) {
  for (const CAR_DATA& cd : databuild_DemoCars()) {
    for (uint32_t colour = 0; colour < cd.colourCount; ++colour) {
      for (uint32_t tyre = 0; tyre < TYRE_TYPE_COUNT; ++tyre) {
        Rig rig;
        CAR_PHYSICS* p = rig.physics.get();
        // Asserted, since the checks below would read an unfilled block if setup failed.
        ASSERT_EQ(car_Init(p, &cd, rig.matrices, tyre, colour, nullptr), 1) << cd.carId;
        // Shift speeds rise from gear to gear and the wheels hang below the body.
        for (uint32_t g = 1; g < p->gearCount; ++g) EXPECT_GT(p->shiftSpeed[g], p->shiftSpeed[g - 1]);
        EXPECT_GT(p->shiftSpeed[p->gearCount - 1], 120.0f) << cd.carId;
        EXPECT_GT(p->body.boundingRadius, 1.0f);
        for (const PHY_WHEEL& w : p->wheels) EXPECT_GT(w.suspLength, 0.0f);
      }
    }
  }
}
