// The tyre force model.
#include "Source/g_car_tyre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Source/g_car.h"

namespace {

class CarTyre : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tuning defaults, as every car set-up leaves them.
    for (const TWEAK_ENTRY& e : phy_TweakTable)
      if (e.value) phy_Tweaks.*e.value = e.defaultValue;
  }
};

TEST_F(CarTyre, CoefficientsByLoad) {
  car_TyreCoefficients(0.0f);
  EXPECT_EQ(car_TyreCoeff.c0, car_TyreCoeffTable[0].c0);
  car_TyreCoefficients(9500.0f);
  EXPECT_EQ(car_TyreCoeff.c3, car_TyreCoeffTable[19].c3);
  car_TyreCoefficients(50000.0f);
  EXPECT_EQ(car_TyreCoeff.c1, car_TyreCoeffTable[19].c1);
  // 4750 N: half way between the rows of 4500 and 5000.
  car_TyreCoefficients(4750.0f);
  EXPECT_NEAR(car_TyreCoeff.c0, (0.466735f + 0.475156f) / 2.0f, 1e-6f);
  EXPECT_NEAR(car_TyreCoeff.c2, (1.030588f + 1.031178f) / 2.0f, 1e-6f);
  // Just below the last row still interpolates rows 18 and 19.
  car_TyreCoefficients(9499.0f);
  EXPECT_GT(car_TyreCoeff.c0, car_TyreCoeffTable[18].c0);
  EXPECT_LT(car_TyreCoeff.c0, car_TyreCoeffTable[19].c0);
  // A load that is not a number reads row 0 instead of outside the table.
  car_TyreCoefficients(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(car_TyreCoeff.c0, car_TyreCoeffTable[0].c0);
  car_TyreCoefficients(-100.0f);
  EXPECT_EQ(car_TyreCoeff.c0, car_TyreCoeffTable[0].c0);
}

TEST_F(CarTyre, ForcesAreZeroWithoutLoadAndSymmetric) {
  TYRE_RESULT r{};
  car_TyreForce(0.1f, 0.05f, 0.0f, 0.0f, &r);
  EXPECT_EQ(r.longForce, 0.0f);
  EXPECT_EQ(r.latForce, 0.0f);

  struct Slip {
    float kappa, tanAlpha;
  } slips[] = {{0.05f, 0.0f}, {0.0f, 0.04f}, {0.1f, 0.08f}, {0.8f, 0.3f}};
  for (const Slip& s : slips) {
    TYRE_RESULT a{}, b{};
    car_TyreForce(s.kappa, s.tanAlpha, 4000.0f, 8000.0f, &a);
    car_TyreForce(-s.kappa, -s.tanAlpha, 4000.0f, 8000.0f, &b);
    EXPECT_FLOAT_EQ(b.longForce, -a.longForce) << s.kappa;
    EXPECT_FLOAT_EQ(b.latForce, -a.latForce) << s.tanAlpha;
    EXPECT_LE(std::fabs(a.longForce), 8000.0f * 1.11f);
    EXPECT_LE(std::fabs(a.latForce), 8000.0f * 1.04f);
  }
  // Drive slip pushes forward, a positive slip tangent pushes sideways
  // positive; more slip gives more force below saturation.
  TYRE_RESULT small{}, large{};
  car_TyreForce(0.02f, 0.0f, 4000.0f, 8000.0f, &small);
  car_TyreForce(0.08f, 0.0f, 4000.0f, 8000.0f, &large);
  EXPECT_GT(small.longForce, 0.0f);
  EXPECT_GT(large.longForce, small.longForce);
  EXPECT_NEAR(small.latForce, 0.0f, 1e-3f);
  TYRE_RESULT side{};
  car_TyreForce(0.0f, 0.05f, 4000.0f, 8000.0f, &side);
  EXPECT_GT(side.latForce, 0.0f);
  EXPECT_LT(side.alignMoment, 0.0f);
  // Combined slip: braking hard leaves less sideways force.
  TYRE_RESULT combined{};
  car_TyreForce(-0.5f, 0.05f, 4000.0f, 8000.0f, &combined);
  EXPECT_LT(combined.latForce, side.latForce);
  EXPECT_LT(combined.longForce, 0.0f);
}

}  // namespace
